// The application's one document. It holds no user data: it owns the ring
// queues between the collectors and the database writer and drives the
// engine's start and stop. GUI thread only.
//
// The engine starts at most once per process, by the first initial update of
// the document's first view: the parameter store is read by running threads
// and the queues are in use, so a second start could only do harm.
#pragma once

#include "engine/parameter.h"
#include "engine/ringqueue.h"
#include "platform/ui/document.h"

class CView;

// The failure flags of the start, one per stage. The database writer's stage
// runs before the collectors' stage, so a failed connect starts no collector
// and every data file stays in its input folder; each stage keeps its flag.
#define INIT_FAIL_PARAMETER 0x0001
#define INIT_FAIL_QUEUE 0x0002
#define INIT_FAIL_COLLECT 0x0004
#define INIT_FAIL_DATABASE 0x0008

class CPlovanteDoc : public CDocument
{
    DECLARE_DYNCREATE(CPlovanteDoc)
protected:
    CPlovanteDoc();

public:
    // Writes the end line; the queues go with the members.
    ~CPlovanteDoc() override;

    void Serialize(CArchive &ar) override;
    // The framework's step, then the start line; FALSE when the base fails.
    BOOL OnNewDocument() override;
    void OnCloseDocument() override;

    // Starts the engine when pView is the document's first view and no start
    // has run in this process yet; otherwise nothing.
    void InitCollection(CView *pView);
    BOOL IsInitOK() const
    {
        return m_bInitOK;
    }
    // Stops every collector, then the database writer (each joined), then
    // releases the queues' storage; records still queued are discarded.
    // Safe after any start, failed or not, and without one.
    void StopCollection();
    // Called by the main frame before it closes; nothing to do.
    void PrepareClose();
    CView *GetFirstView();
    // The views' update with no sending view.
    void NotifyViews(CObject *pHint, LPARAM lHint);

    // TRUE once a start in this process has run and failed: the process then
    // ends with exit code 1.
    static BOOL HasStartFailed();

protected:
    // The four stages; the first that fails ends the start. Returns the
    // failure flags (0 for a complete start), sets m_bInitOK and writes the
    // lines of a failed start.
    WORD InitEngine();
    void LogInitErrors(WORD wFlags);

    BOOL m_bInitOK;
    CRingQueue m_queMining;
    CRingQueue m_queSetting1;
    CRingQueue m_queSetting2;
    CRingQueue m_queSetting3;
    CRingQueue m_queSetting4;
    CRingQueue m_queReserve; // kept with the document, never created
    CRingQueue m_queProductInfo;
    // The queue each collector is bound to, by block index.
    CRingQueue *m_pCollectQueue[COLLECT_COUNT];

    DECLARE_MESSAGE_MAP()
};

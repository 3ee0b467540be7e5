// Documents and the single-document template.
//
// What app code may rely on:
// - CSingleDocTemplate::OpenDocumentFile(NULL) (the new-document command)
//   constructs the document from its run-time class, creates the frame hidden
//   (the frame's WM_CREATE creates the view and every control of the view's
//   dialog), calls OnNewDocument, makes the frame the main window when there
//   is none, then InitialUpdateFrame: the view becomes the frame's active
//   view, WM_INITIALUPDATE is sent (OnInitialUpdate) and the frame is shown.
//   A second new-document command reuses the one document: OnNewDocument and
//   the initial update run again. Opening a file is not supported (NULL).
// - OnCloseDocument destroys every frame showing the document (the views
//   first stop receiving messages, then are deleted), then deletes the
//   document when m_bAutoDelete is set.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/ui/msgmap.h"

#include <vector>

class CView;
class CFrameWnd;
class CDocTemplate;

class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd *pFrame);
    virtual void PreCloseFrame(CFrameWnd *pFrame);
    virtual void OnChangedViewList();

    void AddView(CView *pView);
    void RemoveView(CView *pView);
    POSITION GetFirstViewPosition() const;
    CView *GetNextView(POSITION &rPosition) const;
    // OnUpdate of every view but pSender.
    void UpdateAllViews(CView *pSender, LPARAM lHint = 0, CObject *pHint = NULL);

    const CString &GetTitle() const
    {
        return m_strTitle;
    }
    virtual void SetTitle(LPCSTR lpszTitle);
    BOOL IsModified() const
    {
        return m_bModified;
    }
    void SetModifiedFlag(BOOL bModified = TRUE)
    {
        m_bModified = bModified;
    }
    CDocTemplate *GetDocTemplate() const
    {
        return m_pDocTemplate;
    }

    BOOL m_bAutoDelete;
    CDocTemplate *m_pDocTemplate;

protected:
    std::vector<CView *> m_viewList;
    CString m_strTitle;
    BOOL m_bModified;

    DECLARE_MESSAGE_MAP()
};

struct CCreateContext
{
    const CRuntimeClass *m_pNewViewClass = NULL;
    CDocument *m_pCurrentDoc = NULL;
    CDocTemplate *m_pNewDocTemplate = NULL;
    CView *m_pLastView = NULL;
    CFrameWnd *m_pCurrentFrame = NULL;
};

class CDocTemplate : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex
    {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    // The descriptor is string nIDResource: its parts separated by '\n'.
    CDocTemplate(UINT nIDResource, const CRuntimeClass *pDocClass, const CRuntimeClass *pFrameClass,
                 const CRuntimeClass *pViewClass);
    ~CDocTemplate() override = default;

    virtual CDocument *OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void AddDocument(CDocument *pDoc);
    virtual void RemoveDocument(CDocument *pDoc);
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument *GetNextDoc(POSITION &rPos) const = 0;
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual BOOL SaveAllModified();
    BOOL GetDocString(CString &rString, DocStringIndex nIndex) const;

    virtual CDocument *CreateNewDocument();
    // NULL when the frame could not be created (it has deleted itself then).
    virtual CFrameWnd *CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther);
    virtual void InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible = TRUE);

    UINT m_nIDResource;
    const CRuntimeClass *m_pDocClass;
    const CRuntimeClass *m_pFrameClass;
    const CRuntimeClass *m_pViewClass;
};

class CSingleDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, const CRuntimeClass *pDocClass, const CRuntimeClass *pFrameClass,
                       const CRuntimeClass *pViewClass);
    ~CSingleDocTemplate() override;

    CDocument *OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void AddDocument(CDocument *pDoc) override;
    void RemoveDocument(CDocument *pDoc) override;
    POSITION GetFirstDocPosition() const override;
    CDocument *GetNextDoc(POSITION &rPos) const override;

protected:
    CDocument *m_pOnlyDoc;
};

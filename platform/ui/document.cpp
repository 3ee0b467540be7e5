/*
 * Ties documents, views and frames together and controls how long a document lives. A template
 * builds the document and then its frame from run-time classes, passing both the view class and
 * the document along in a CCreateContext. Document and view point at each other, as do document
 * and template, and each side clears the other's pointer when it goes. Losing the last view closes
 * an auto-deleting document, so code that removes views or destroys frames must expect the
 * document to vanish.
 */
#include "platform/ui/document.h"

#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/winapp.h"

#include <algorithm>

namespace
{

// Positions are 1-based indexes, so that NULL ends a walk.
POSITION ToPosition(size_t nIndex)
{
    return reinterpret_cast<POSITION>(nIndex + 1);
}

// Must not be given NULL: 0 - 1 would wrap to the largest index. Position 1 maps to index 0.
size_t FromPosition(POSITION pos)
{
    return reinterpret_cast<size_t>(pos) - 1;
}

} // namespace

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
END_MESSAGE_MAP()

CDocument::CDocument() : m_bAutoDelete(TRUE), m_pDocTemplate(NULL), m_bModified(FALSE)
{
}

CDocument::~CDocument()
{
    // Views outliving their document forget it.
    for (CView *pView : m_viewList)
        pView->m_pDocument = NULL;
    // The virtual call lets CSingleDocTemplate drop its m_pOnlyDoc, so its next OpenDocumentFile
    // builds a new document.
    if (m_pDocTemplate != NULL)
        m_pDocTemplate->RemoveDocument(this);
}

// Runs for a fresh document and again when the same one is renewed, so overrides must cope with
// old contents.
BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // Not deleted while its views go: the last RemoveView would close it again.
    BOOL bAutoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    // Each pass has to take the front view off the list, or the loop would not end. A destroyed
    // frame may hold several views, hence the fresh look at the front.
    while (!m_viewList.empty())
    {
        CView *pView = m_viewList.front();
        CFrameWnd *pFrame = pView->GetParentFrame();
        if (pFrame == NULL)
        {
            // A view without a frame goes by itself.
            RemoveView(pView);
            pView->DestroyWindow();
            continue;
        }
        PreCloseFrame(pFrame);
        // When the frame refuses to go, the view is detached by hand so that the loop still
        // advances.
        if (!pFrame->DestroyWindow())
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    // After this the object may be gone; callers must not use the document again.
    if (m_bAutoDelete)
        delete this;
}

void CDocument::DeleteContents()
{
}

BOOL CDocument::SaveModified()
{
    // Nothing is ever stored, so there is nothing to ask about.
    return TRUE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd *pFrame)
{
    UNREFERENCED_PARAMETER(pFrame);
    return SaveModified();
}

void CDocument::PreCloseFrame(CFrameWnd *pFrame)
{
    UNREFERENCED_PARAMETER(pFrame);
}

// Adding a view also comes through here, but the list is not empty then, so only a removal can
// close the document.
void CDocument::OnChangedViewList()
{
    if (m_viewList.empty() && m_bAutoDelete)
        OnCloseDocument();
}

// NULL and views already listed are ignored, so a view is listed once and gets one update per
// call.
void CDocument::AddView(CView *pView)
{
    if (pView == NULL || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView *pView)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    // The view's pointer is cleared before the notification, which may delete this document.
    // Nothing may follow that call.
    pView->m_pDocument = NULL;
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.empty() ? NULL : ToPosition(0);
}

// Returns the view at rPosition and moves the position on. With two views, position 1 gives index
// 0 and becomes 2; position 2 gives index 1 and becomes NULL. A position past the end gives NULL.
CView *CDocument::GetNextView(POSITION &rPosition) const
{
    if (rPosition == NULL)
        return NULL;
    size_t nIndex = FromPosition(rPosition);
    if (nIndex >= m_viewList.size())
    {
        rPosition = NULL;
        return NULL;
    }
    rPosition = nIndex + 1 < m_viewList.size() ? ToPosition(nIndex + 1) : NULL;
    return m_viewList[nIndex];
}

void CDocument::UpdateAllViews(CView *pSender, LPARAM lHint, CObject *pHint)
{
    // Walks a copy, so an OnUpdate that adds or removes views does not invalidate the iteration. A
    // view added meanwhile is not called in this round.
    std::vector<CView *> listViews = m_viewList;
    for (CView *pView : listViews)
    {
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::SetTitle(LPCSTR lpszTitle)
{
    m_strTitle = lpszTitle != NULL ? lpszTitle : "";
}

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass *pDocClass, const CRuntimeClass *pFrameClass,
                           const CRuntimeClass *pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

void CDocTemplate::AddDocument(CDocument *pDoc)
{
    if (pDoc != NULL)
        pDoc->m_pDocTemplate = this;
}

// A document that belongs to another template keeps its pointer.
void CDocTemplate::RemoveDocument(CDocument *pDoc)
{
    if (pDoc != NULL && pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = NULL;
}

void CDocTemplate::CloseAllDocuments(BOOL bEndSession)
{
    UNREFERENCED_PARAMETER(bEndSession);
    POSITION pos = GetFirstDocPosition();
    while (pos != NULL)
    {
        CDocument *pDoc = GetNextDoc(pos);
        pDoc->OnCloseDocument();
        // Starts over from the front, because closing can delete the document and change what the
        // template holds.
        pos = GetFirstDocPosition();
    }
}

BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos != NULL)
    {
        if (!GetNextDoc(pos)->SaveModified())
            return FALSE;
    }
    return TRUE;
}

// Skips nIndex line breaks, then takes the text up to the next one or the end. For
// "Main\nNotes\nNew" and docName (1), the start is 5, the end 10 and the result "Notes". Too few
// parts give FALSE and an empty string.
BOOL CDocTemplate::GetDocString(CString &rString, DocStringIndex nIndex) const
{
    rString.Empty();
    LPCSTR psz = AfxGetResourceString(m_nIDResource);
    if (psz == NULL)
        return FALSE;
    CString strAll(psz);
    int nStart = 0;
    for (int n = 0; n < nIndex; ++n)
    {
        int nNext = strAll.Find('\n', nStart);
        if (nNext < 0)
            return FALSE;
        nStart = nNext + 1;
    }
    int nEnd = strAll.Find('\n', nStart);
    rString = nEnd < 0 ? strAll.Mid(nStart) : strAll.Mid(nStart, nEnd - nStart);
    return TRUE;
}

CDocument *CDocTemplate::CreateNewDocument()
{
    if (m_pDocClass == NULL)
        return NULL;
    CObject *pObject = m_pDocClass->CreateObject();
    if (pObject == NULL)
        return NULL;
    // The class comes from the caller, so the type is checked before the static cast; a wrong
    // object is deleted.
    if (!pObject->IsKindOf(RUNTIME_CLASS(CDocument)))
    {
        delete pObject;
        return NULL;
    }
    CDocument *pDoc = static_cast<CDocument *>(pObject);
    AddDocument(pDoc);
    return pDoc;
}

CFrameWnd *CDocTemplate::CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther)
{
    UNREFERENCED_PARAMETER(pOther);
    if (m_pFrameClass == NULL)
        return NULL;
    CObject *pObject = m_pFrameClass->CreateObject();
    if (pObject == NULL)
        return NULL;
    if (!pObject->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
    {
        delete pObject;
        return NULL;
    }
    CFrameWnd *pFrame = static_cast<CFrameWnd *>(pObject);
    // The context lives on the stack. That suffices because the view is created inside LoadFrame,
    // during the frame's WM_CREATE.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, NULL, &context))
        return NULL;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible)
{
    if (pFrame != NULL)
        pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, const CRuntimeClass *pDocClass,
                                       const CRuntimeClass *pFrameClass, const CRuntimeClass *pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass), m_pOnlyDoc(NULL)
{
}

// The document is not deleted here; it only loses its pointer, so its destructor will not call a
// dead template.
CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc != NULL)
        m_pOnlyDoc->m_pDocTemplate = NULL;
}

CDocument *CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    if (lpszPathName != NULL)
        return NULL;
    CWinApp *pApp = AfxGetApp();
    if (m_pOnlyDoc != NULL)
    {
        // The one document is renewed in place, as a second new-document
        // command does on a single-document application.
        CDocument *pDoc = m_pOnlyDoc;
        // On failure the old document, its view and its frame stay in place.
        if (!pDoc->SaveModified() || !pDoc->OnNewDocument())
            return NULL;
        POSITION pos = pDoc->GetFirstViewPosition();
        CView *pView = pDoc->GetNextView(pos);
        CFrameWnd *pFrame = pView != NULL ? pView->GetParentFrame() : NULL;
        InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
        return pDoc;
    }
    CDocument *pDoc = CreateNewDocument();
    if (pDoc == NULL)
        return NULL;
    BOOL bAutoDelete = pDoc->m_bAutoDelete;
    pDoc->m_bAutoDelete = FALSE; // a failed frame must not take the document with it
    CFrameWnd *pFrame = CreateNewFrame(pDoc, NULL);
    pDoc->m_bAutoDelete = bAutoDelete;
    if (pFrame == NULL)
    {
        // The destructor also unregisters the document, leaving the template empty for another
        // try.
        delete pDoc;
        return NULL;
    }
    CString strName;
    GetDocString(strName, docName);
    pDoc->SetTitle(strName.IsEmpty() ? "Untitled" : strName.GetString());
    // Auto-delete is back in force by now, so the document can go with its last view and is not
    // deleted here.
    if (!pDoc->OnNewDocument())
    {
        pFrame->DestroyWindow();
        return NULL;
    }
    // Must precede the initial update: SetActiveView publishes the view and document only for the
    // main window, and ActivateFrame uses the application's show command only for it.
    if (pApp != NULL && pApp->m_pMainWnd == NULL)
        pApp->m_pMainWnd = pFrame;
    InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

void CSingleDocTemplate::AddDocument(CDocument *pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument *pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = NULL;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    // Any value but NULL would do; GetNextDoc tests only for NULL and ends the walk after one
    // document.
    return m_pOnlyDoc == NULL ? NULL : reinterpret_cast<POSITION>(1);
}

CDocument *CSingleDocTemplate::GetNextDoc(POSITION &rPos) const
{
    CDocument *pDoc = rPos != NULL ? m_pOnlyDoc : NULL;
    rPos = NULL;
    return pDoc;
}

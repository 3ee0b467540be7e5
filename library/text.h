// The status lamp: a static control painted in the colours of one of several
// numbered states, each with a background colour, a text colour and a text.
// GUI thread only; other threads reach a lamp by posting to its view.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

// One state of a lamp. A value: copies copy the three fields.
class CTextState
{
public:
    CTextState();
    CTextState(const CTextState &src);
    CTextState &operator=(const CTextState &src);

    COLORREF crBack; // white when default-constructed
    COLORREF crText; // black when default-constructed
    CString strText;
};

// m_brush is always a solid brush of m_crBack. State 0 always exists.
class CText : public CStatic
{
public:
    CText();
    ~CText() override;

    // Stores a state: replaces state nState when it exists, else appends one
    // (whatever nState says) and returns the index it got. A colour of -1
    // takes the colour shown at this moment. With bChange the state is shown.
    // A negative nState changes nothing and gives -1.
    int SetState(int nState, const char *pszText, COLORREF crBack, COLORREF crText, BOOL bChange);
    // Shows state nState (colours, window text, repaint) and returns the
    // state shown before; -1 and nothing changed for a state the lamp does not
    // have. Without a window only the fields change.
    int ChangeState(int nState);
    int GetState() const
    {
        return m_nState;
    }
    // The shown state's stored colour changes too.
    void SetTextColor(COLORREF cr, BOOL bErase);
    void SetBkColor(COLORREF cr, BOOL bErase);
    COLORREF GetTextColor() const
    {
        return m_crText;
    }
    COLORREF GetBkColor() const
    {
        return m_crBack;
    }
    // nPointSize in tenths of a point.
    void SetPointFont(int nPointSize, const char *pszFaceName, BOOL bRedraw);
    int GetStateCount() const
    {
        return static_cast<int>(m_arState.GetSize());
    }
    const CTextState &GetStateAt(int nState) const
    {
        return m_arState[nState];
    }

    // The parent's colour request, reflected to the lamp.
    HBRUSH CtlColor(CDC *pDC, UINT nCtlColor);

protected:
    void PreSubclassWindow() override;
    void RemakeBrush();

    CFont m_font;
    CBrush m_brush;
    COLORREF m_crBack;
    COLORREF m_crText;
    int m_nState;
    CArray<CTextState, CTextState &> m_arState;

    DECLARE_MESSAGE_MAP()
};

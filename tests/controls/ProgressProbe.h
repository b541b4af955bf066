/*
 * Derives from CProgressEx only to make the bar's fields public with using-declarations, so tests
 * can read them directly. The inherited constructors keep construction the same as the bar's.
 */
#pragma once
// Reaches the progress bar's own copy of its state.
#include "controls/ProgressEx.h"

class ProgressProbe : public CProgressEx {
public:
    using CProgressEx::CProgressEx;
    using CProgressEx::m_bmpTile;
    using CProgressEx::m_crBack;
    using CProgressEx::m_crBackText;
    using CProgressEx::m_crBar;
    using CProgressEx::m_crBarText;
    using CProgressEx::m_crBitmapText;
    using CProgressEx::m_nBmpHeight;
    using CProgressEx::m_nBmpWidth;
    using CProgressEx::m_nLower;
    using CProgressEx::m_nPos;
    using CProgressEx::m_nStep;
    using CProgressEx::m_nStyle;
    using CProgressEx::m_nUpper;
    using CProgressEx::m_strText;
};

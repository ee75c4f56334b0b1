// CEventItem: one timed relay event. At `m_dTime` minutes into the run relay
// `m_nRelay` (1 to 6) is switched on (`m_nState` nonzero) or off (0).
#pragma once

namespace editor {

struct CEventItem {
    double m_dTime = -1.0;  // minutes into the run
    int m_nRelay = -1;      // 1 to 6
    int m_nState = 0;       // 0 OFF, nonzero ON
};

}  // namespace editor

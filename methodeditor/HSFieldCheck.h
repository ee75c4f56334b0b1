// CHSFieldCheck: the rule every validated field group of a page follows. A page
// keeps one per group: whether the latest check passed, and whether a rejection
// may still be reported, so that the user sees a field's message once per entry.
//
//   text changed      -> Changed: the field is unvalidated, reporting armed
//   check passed      -> Passed: the text becomes the last accepted one
//   check failed      -> Failed
//   failed at focus loss, then ReportRejection: true (once per entry) when the
//                        page is to show the message, put the last accepted text
//                        back and refocus the field; false while disarmed
#pragma once

#include "HSWidgets.h"

namespace editor {

class CHSFieldCheck {
public:
    int m_bLastValid = 1;    // result of the latest check
    int m_bReportArmed = 1;  // a rejection is reported only while 1

    void Changed(CHSEdit& field) {
        field.m_bValid = 0;
        m_bReportArmed = 1;
    }
    // `field.m_strValue` holds the accepted text as it is to be stored.
    void Passed(CHSEdit& field) {
        field.m_bValid = 1;
        field.m_strLastValid = field.m_strValue;
        m_bLastValid = 1;
        m_bReportArmed = 1;
    }
    void Failed() { m_bLastValid = 0; }
    bool ReportRejection(CHSEdit& field) {
        if (m_bReportArmed != 1) return false;
        m_bReportArmed = 0;
        field.m_bValid = 0;
        return true;
    }
    // A refused page change arms the page again.
    void Rearm() { m_bReportArmed = 1; }
};

}  // namespace editor

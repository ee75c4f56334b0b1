/*
 * Moves one section's values between the XML document and the derived class's storage, which it
 * reaches only through the virtual accessors. The start trace line comes before the checks and the
 * end line only on success, so a start without an end marks a failed call.
 */
#include "xmlmodel/ConfigXMLBase.h"

#include "xmlmodel/ItemIO.h"
#include "xmlmodel/NQXSVXCommon.h"
#include "xmlmodel/XMLDocument.h"

bool CConfigXMLBase::Initialize(const wchar_t* const* names, const std::wstring& xpath) {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CConfigXMLBase::Initialize()");
    if (!m_pXMLDoc || !names) return false;
    try {
        plat::xml::Node section;
        m_pXMLDoc->GetNode(xpath, section);
        if (section.IsNull()) return false;
        for (int i = 0; i < GetCount(); ++i) {
            std::wstring value;
            // An absent element leaves the item as it was. If a later item throws, those already
            // set stay set.
            if (m_pXMLDoc->FindElementValue(section, names[i], value)) SetItem(i, std::move(value));
        }
    } catch (...) {
        return false;
    }
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"End Of: CConfigXMLBase::Initialize()");
    return true;
}

bool CConfigXMLBase::TranslateToXML(const wchar_t* const* names, const std::wstring& elementName) {
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Start Of: CConfigXMLBase::TranslateToXML()");
    if (!m_pXMLDoc || !names) return false;
    // The overflow exception ends here as false, with the start element and some items possibly
    // already in the builder.
    const bool written = svxxml::WriteGuarded(
        [&] {
            m_pXMLDoc->StartElement(elementName);
            svxxml::WriteItems(*m_pXMLDoc, names, Values(), GetCount(), false);
            m_pXMLDoc->EndElement(elementName);
        },
        L"CConfigXMLBase::TranslateToXML()::");
    if (!written) return false;
    CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"End Of: CConfigXMLBase::TranslateToXML()");
    return true;
}

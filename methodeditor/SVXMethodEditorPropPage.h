// CSVXMethodEditorPropPage: the control's stock property page, a placeholder
// that exchanges no property. Both builds serve the same class.
#pragma once

#include "platform/ComObject.h"
#include "platform/ui/OleControl.h"

#include "EditorRegistration.h"

namespace editor {

class CSVXMethodEditorPropPage : public plat::ui::OlePropertyPageImpl<CSVXMethodEditorPropPage> {
public:
    static constexpr plat::CLSID kClsid = kPropPageClsid;
    static constexpr plat::ui::UINT kTemplateId = 200;
    static constexpr plat::ui::UINT kCaptionId = 2000;
    static const plat::InterfaceEntry kInterfaces[];
    static plat::ComModule& Module();
    static plat::ui::ControlModuleApp& App();

    CSVXMethodEditorPropPage() : OlePropertyPageImpl(kTemplateId, kCaptionId) {}
};

inline const plat::InterfaceEntry CSVXMethodEditorPropPage::kInterfaces[] = {
    plat::InterfaceEntryOf<CSVXMethodEditorPropPage, plat::ui::IPropertyPageObject>(),
};

}  // namespace editor

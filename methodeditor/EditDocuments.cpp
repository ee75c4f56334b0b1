/*
 * Builds both documents of an edit in a local EditDocuments and returns them only when complete.
 * An empty or null method text starts from the configuration, which is then assigned to the
 * method; otherwise the method is read first and assigned to the configuration, and configXML is
 * not used.
 */
#include "EditDocuments.h"

#include <new>
#include <string>

#include "xmlmodel/NQXSVXCommon.h"

#include "SVXMethodEditorApp.h"

namespace editor {

namespace {

bool IsEmpty(const wchar_t* text) { return !text || !*text; }

constexpr int kPressureUnitItem = 1;  // Config PressureUnit

}  // namespace

std::optional<EditDocuments> OpenEditDocuments(const CSVXMethodEditorApp& app, const wchar_t* methodXML,
                                               const wchar_t* configXML) {
    const std::wstring configPath = app.FindXMLFilePath();
    const std::wstring methodPath = app.FindMethodXMLFilePath();
    EditDocuments docs;
    try {
        docs.config = std::make_unique<CSVXHSConfigXML>();
        docs.method = std::make_unique<CSVXHSMethodXML>();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (IsEmpty(methodXML)) {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"New method created");
        docs.newMethod = 1;
        const bool parsed = docs.config->Initialize(configXML, configPath);
        if (!IsEmpty(configXML) && parsed) {
            std::wstring unused;
            docs.config->TranslateToXML(&unused, configPath);
        }
        docs.method->Initialize(L"", methodPath);
        // The comparison has to come before the assignment below, while the method document still
        // holds what its own Initialize gave it.
        docs.pressureUnitChanged =
            docs.config->GetConfigItem(kPressureUnitItem) != docs.method->GetConfigItem(kPressureUnitItem) ? 1 : 0;
        *docs.method = *docs.config;
    } else {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"Editing existing method");
        docs.method->Initialize(methodXML, methodPath);
        *docs.config = *docs.method;
    }
    return docs;
}

}  // namespace editor

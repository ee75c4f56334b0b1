// The documents of one edit, as the editor control opens them for EditMethod:
// a new method starts from the model's default files (the host's configuration
// replacing the default configuration file), an existing one from its own text.
// The control takes the documents over only once they are complete, so an edit
// still open keeps its own documents until it is torn down.
#pragma once

#include <memory>
#include <optional>

#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"

namespace editor {

class CSVXMethodEditorApp;

struct EditDocuments {
    std::unique_ptr<CSVXHSConfigXML> config;
    std::unique_ptr<CSVXHSMethodXML> method;
    int newMethod = 0;  // 1: the edit began with an empty method text
    // For a new method: 1 when the configuration's pressure unit differs from
    // the default method's. Not set for an existing method (the control keeps
    // the value it had).
    std::optional<int> pressureUnitChanged;
};

// Opens the documents for `methodXML` (empty: a new method) on the instrument
// configuration `configXML` (empty: the default configuration file). For a new
// method on a configuration text that parses, that configuration is written
// over the default configuration file (atomically); a text that does not parse
// leaves the file alone. nullopt when a document cannot be created.
std::optional<EditDocuments> OpenEditDocuments(const CSVXMethodEditorApp& app, const wchar_t* methodXML,
                                               const wchar_t* configXML);

}  // namespace editor

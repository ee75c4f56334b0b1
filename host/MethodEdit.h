// CMethodEdit: "svxhost edit", the method editor of a model driven as its user
// would: the editor control hosted in a window of svxhost's own, a method (or a
// new one) opened in it, each "--set" applied in its field through the keyboard
// and the mouse, the method validated and its XML written, ready for
// "svxhost run --method". An entry the editor rejects ends the edit with the
// editor's message and a failure.
//
//   svxhost edit [FILE] [--model NAME] [--config FILE] [--set FIELD=VALUE ...] [--out FILE]
//   svxhost edit --fields [--model NAME]
//
// FIELD is the method's element name of an edited value ("Needle",
// "Thermostat", "InjectionMode", ...) or "Event" with TIME,RELAY,ON|OFF for a
// timed relay event in the grid's next free row; "--fields" lists them with
// their pages, units and ranges. After each entry the field is read back: a
// field that holds anything but what was typed (a refused character, a page
// that refused to be left) ends the edit with a failure naming the field and
// what it holds. "--config" hands the editor a host configuration (as
// "svxhost config" prints it); without it the model's default configuration
// serves.
#pragma once

#include <string>
#include <vector>

#include "simulator/Sampler.h"

namespace svxhost {

class CProgress;

struct EditOptions {
    std::string methodFile;  // empty: a new method
    svxsim::Model model = svxsim::Model::Heron;
    std::vector<std::pair<std::string, std::string>> sets;  // in the given order
    std::string outFile;     // empty: the data stream
    std::string configFile;  // empty: the model's default configuration
    bool listFields = false;
};

// The arguments after "edit"; "" or the usage error's message.
std::string ParseEditOptions(int argc, char** argv, EditOptions& options);

class CMethodEdit {
public:
    CMethodEdit(const EditOptions& options, CProgress& progress) : m_options(options), m_progress(progress) {}
    // The exit code: 0, 1 (an entry or the method rejected), 2 (an unknown
    // field), 3 (no editor: run 'svxhost setup').
    int Run();

private:
    const EditOptions& m_options;
    CProgress& m_progress;
};

// "svxhost edit ...": parses the arguments after "edit" and runs the edit.
int EditCommand(int argc, char** argv);

}  // namespace svxhost

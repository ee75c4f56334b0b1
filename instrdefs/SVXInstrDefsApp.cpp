#include "SVXInstrDefsApp.h"

bool CSVXInstrDefsApp::InitInstance() {
    if (!plat::ModuleApp::InitInstance()) return false;
    // The module serves no class, so no class factory is registered with COM.
    return true;
}

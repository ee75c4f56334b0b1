// The application object of SVXInstrDefs: one instance, constructed when the
// library is loaded and destroyed when it is unloaded.
#pragma once

#include "platform/ComObject.h"

class CSVXInstrDefsApp : public plat::ModuleApp {
public:
    CSVXInstrDefsApp() = default;

    // The framework's start-up, then the registration of the module's class
    // factories with COM (it has none), then success.
    bool InitInstance() override;
};

// orvane-config: the desktop program.

#include "app/orvane_config_app.h"

int main(int argc, char** argv) {
    orvane::app::COrvaneConfigApp app(argc, argv);
    return app.Run();
}

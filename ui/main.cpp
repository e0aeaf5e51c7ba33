#include <QtGlobal>

#include "ui/vexmoor_app.h"

int main(int argc, char** argv) {
  // Pellinor reads and clicks X11 windows; under Wayland its own windows go through XWayland too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  pellinor::CVexmoorApp app(argc, argv);
  return app.Run();
}

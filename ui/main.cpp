#include <QtGlobal>

#include "platform/log.h"
#include "ui/vexmoor_app.h"

int main(int argc, char** argv) {
  // Pellinor reads and clicks X11 windows; under Wayland its own windows go through XWayland too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  // A small rotated log beside the schemes, so that a failure can be looked into afterwards.
  pellinor::LogToDataFolder(pellinor::LogLevel::Info);
  PELLINOR_LOG(Info) << "Pellinor started";
  pellinor::CVexmoorApp app(argc, argv);
  return app.Run();
}

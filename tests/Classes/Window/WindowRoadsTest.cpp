#include <gtest/gtest.h>

#include "Classes/AppCore/MirevalAppDelegate.h"
#include "Classes/AppCore/ServerList.h"
#include "platform/uikit/Window.h"
#include "tests/Classes/Window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::WindowDriver;

// The window of the program against a local service of its own.
class WindowRoads : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(service.running()) << service.log(); }

    LocalService service;
    WindowDriver app{service};
};

TEST_F(WindowRoads, TheWindowOpensWithTheServiceInItsServerList) {
    app.launch();
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(WindowDriver::waitFor([&] { return app.window()->isVisible(); }));
    EXPECT_EQ(app.window()->size(), QSize(320, 480));
    const QString address = QString::fromStdString(service.address());
    EXPECT_EQ(ServerList(app.home()).load({}).hosts, QStringList({address, address, address}));
    app.screenshot("window-launch");
}

}  // namespace

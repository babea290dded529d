// The fixture of the interface's screen tests: the program's display start
// on an Xvfb server with the demo archive and the text, picture and texture
// modules; the interface and text modules a test starts are ended with it.
#pragma once

#ifdef MR_HAVE_X11

#include <gtest/gtest.h>

#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"

#include "tests/shell/XScreen.h"

void gallery_StartContentModules(void);   // GalleryModules.cpp
void gallery_StopContentModules(void);

class UiScreenFixture : public ::testing::Test, protected xtest::ProgramScreen {
protected:
    void SetUp() override
    {
        StartProgram(800, 600, 8 << 20, true);
        if (!IsSkipped() && !HasFatalFailure())
            gallery_StartContentModules();
    }
    void TearDown() override
    {
        if (!xtest::serverUsed)
            return;
        IFace_SysShutdown();
        IFace_SysTerminate();
        Info_SysShutdown();
        Info_SysTerminate();
        IFace_ResetHost();
        gallery_StopContentModules();
        StopProgram();
    }
};

#endif

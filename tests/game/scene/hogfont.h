#pragma once

// The item list's font, made from the free system face by the project's
// font tool into the test's asset tree.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace scenetest {

inline void MakeHogListFont(const std::filesystem::path& assets) {
    const std::filesystem::path out = assets / "fonts" / "HOGList.mvec";
    std::filesystem::create_directories(out.parent_path());
    const std::string command = std::string("\"") + ZB_MKVECFONT + "\" \"" + ZB_DEJAVU_SANS + "\" \"" +
                                out.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(std::filesystem::exists(out));
}

} // namespace scenetest

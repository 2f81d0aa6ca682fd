// tools/gimp_install.sh (make gimp-install) for users whose GIMP 2.10 has never started: the
// plug-in lands where GIMP looks, GIMP's first-start setup is whole, and GIMP then finds it.
#include <stdlib.h>
#include <sys/stat.h>

#include <dirent.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "logged_command.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Runs `command` in a clean environment of a user at `dir`/home, with `environment` added.
CommandRun RunAsUser(const std::string& dir, const std::string& environment, const std::string& command)
{
    return RunLogged("cd '" + dir + "' && env -i PATH=\"$PATH\" HOME='" + dir + "/home' XDG_CACHE_HOME='" + dir + "/cache' " +
                         environment + " " + command,
                     dir + "/run.log");
}

const char kGimp[] = "gimp-console-2.10 -i -b '(gimp-message (if (= (car (gimp-procedural-db-proc-exists "
                     "\"plug-in-tarnvik-blue\")) TRUE) \"tarnvik-test: registered\" \"tarnvik-test: missing\"))' "
                     "-b '(gimp-quit 0)'";

// For each way of naming GIMP's profile: the install puts the plug-in there, the profile holds
// exactly what GIMP's own first start makes, nothing else of the user's is made, and the next
// start of GIMP registers the procedure.
TEST(GimpInstall, InstallsWhereGimpLooksAndKeepsItsFirstStart)
{
    const std::string root = std::string(TARNVIK_GIMP_TEST_DIR) + "/install";
    ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + root + "/reference/home'").c_str()), 0);
    const CommandRun reference = RunAsUser(root + "/reference", "", "gimp-console-2.10 -i -b '(gimp-quit 0)'");
    ASSERT_EQ(reference.status, 0) << reference.output;
    const std::set<std::string> firstStart = Entries(root + "/reference/home/.config/GIMP/2.10");
    ASSERT_TRUE(firstStart.count("brushes") && firstStart.count("gradients") && firstStart.count("scripts")) << reference.output;

    struct Case {
        const char* name;
        std::string environment, profile;  // profile relative to the user's folder
    } cases[] = {
        {"xdg-config-home", "XDG_CONFIG_HOME=@/config", "config/GIMP/2.10"},
        {"gimp2-directory", "XDG_CONFIG_HOME=@/config GIMP2_DIRECTORY=@/chosen", "chosen"},
        {"relative-gimp2-directory", "GIMP2_DIRECTORY=gimp-profile", "home/gimp-profile"},
        {"default", "", "home/.config/GIMP/2.10"},
    };
    for (Case& c : cases) {
        const std::string dir = root + "/" + c.name;
        for (size_t at; (at = c.environment.find('@')) != std::string::npos;)
            c.environment.replace(at, 1, dir);
        ASSERT_EQ(system(("mkdir -p '" + dir + "/home'").c_str()), 0);
        const std::string install = std::string("'") + TARNVIK_SOURCE_DIR + "/tools/gimp_install.sh' '" + TARNVIK_BUILD_DIR + "'";
        const CommandRun installed = RunAsUser(dir, c.environment, install);
        ASSERT_EQ(installed.status, 0) << c.name << ": " << installed.output;
        const std::string profile = dir + "/" + c.profile;
        EXPECT_TRUE(Exists(profile + "/plug-ins/tarnvik-blue/tarnvik-blue")) << c.name << ": " << installed.output;
        EXPECT_TRUE(Exists(profile + "/plug-ins/tarnvik-blue/Tarnvik.so")) << c.name;
        EXPECT_EQ(Entries(profile), firstStart) << c.name;
        EXPECT_EQ(Entries(profile + "/plug-ins"), std::set<std::string>{"tarnvik-blue"}) << c.name;
        // Nothing is made in a folder GIMP does not read its profile from.
        EXPECT_EQ(Exists(dir + "/config"), c.profile.rfind("config/", 0) == 0) << c.name;
        if (c.profile.rfind("home/.config", 0) != 0)
            EXPECT_FALSE(Exists(dir + "/home/.config/GIMP")) << c.name << ": a profile GIMP does not read";
        const CommandRun started = RunAsUser(dir, c.environment, kGimp);
        ASSERT_EQ(started.status, 0) << c.name << ": " << started.output;
        EXPECT_NE(started.output.find("tarnvik-test: registered"), std::string::npos) << c.name << ": " << started.output;
    }
}

} // namespace

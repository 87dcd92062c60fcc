/*
 * Tests FileHandle, a file wrapper whose methods fail harmlessly when nothing is open. It covers
 * reads, writes, seeks, access modes, Windows-style paths and file time stamps. Time stamps go in
 * and out as a YYYYMMDD date and an HHMMSS time in local time, so ScopedTz switches the TZ
 * variable to check them in zones with and without summer time.
 */
#include "engine/resources/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads the whole file in binary, to check what actually reached the disk after Close.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs the body under a given TZ and restores the previous one.
class ScopedTz {
public:
    // Saves any existing TZ, sets the new zone and calls tzset, so the C library's local time
    // conversions use the new zone at once.
    explicit ScopedTz(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Restores TZ, or removes it if it was unset before, then calls tzset again so later tests see
    // the previous zone.
    ~ScopedTz() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Whether TZ existed before; old_ only means something when it did.
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(FileHandle, ClosedObjectIsHarmless) {
    TempDir dir;
    FileHandle f;
    EXPECT_FALSE(f.Open((dir / "missing.dat").c_str(), kOpenRead));
    EXPECT_FALSE(f.IsOpen());
    char buf[32];
    EXPECT_EQ(f.Read(buf, 4), 0);
    EXPECT_EQ(f.Write("abc", 3), 0);
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_FALSE(f.Seek(0, kSeekBegin));
    // Even on failure the text buffer receives "Error", and GetTimeStamp sets both outputs to
    // zero.
    EXPECT_FALSE(f.GetTimeText(buf));
    EXPECT_STREQ(buf, "Error");
    int32_t date = 1, time = 1;
    EXPECT_FALSE(f.GetTimeStamp(&date, &time));
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);
    EXPECT_FALSE(f.SetTimeStamp(20090131, 235959));
    EXPECT_FALSE(f.Close());
    EXPECT_FALSE(f.Open(dir.path().c_str(), kOpenRead));  // a folder is not a file
    EXPECT_FALSE(f.Open((dir / "no/such/folder/x.dat").c_str(), kOpenWrite));
}

TEST(FileHandle, WriteReadSeekAndAccessModes) {
    TempDir dir;
    std::string path = dir / "data.bin";
    FileHandle f;
    ASSERT_TRUE(f.Open(path.c_str(), kOpenWrite));
    EXPECT_EQ(f.Write("0123456789", 10), 10);
    EXPECT_EQ(f.Write("x", 0), 0);
    EXPECT_EQ(f.GetSize(), 10u);
    EXPECT_TRUE(f.Close());

    ASSERT_TRUE(f.Open(path.c_str(), kOpenRead));
    EXPECT_EQ(f.GetSize(), 10u);
    EXPECT_EQ(f.Write("zz", 2), 0);  // read-only handle
    struct {
        int32_t distance;
        int origin;
        bool ok;
        char next;
    } seeks[] = {{3, kSeekBegin, true, '3'}, {2, kSeekCurrent, true, '6'}, {-2, kSeekEnd, true, '8'},
                 {-1, kSeekBegin, false, '9'}, {0, 7, false, 0}};
    // Each successful seek is followed by a one-byte read, which moves the position on by one. 3
    // from the start reads '3' and stands at 4. +2 reads '6' and stands at 7. -2 from the end
    // reads '8' and stands at 9. Seeking to -1 fails and leaves the position at 9, so '9' is read
    // next. 7 is not a valid origin, and nothing is read after it.
    for (const auto& s : seeks) {
        EXPECT_EQ(f.Seek(s.distance, s.origin), s.ok) << s.distance << " " << s.origin;
        char c = 0;
        if (s.next) {
            EXPECT_EQ(f.Read(&c, 1), 1);
            EXPECT_EQ(c, s.next);
        }
    }
    char buf[32];
    ASSERT_TRUE(f.Seek(0, kSeekBegin));
    EXPECT_EQ(f.Read(buf, 32), 10);  // short read at the end
    EXPECT_EQ(f.Read(buf, 32), 0);

    // Reopening closes the previous handle; read-and-write opens without truncating.
    ASSERT_TRUE(f.Open(path.c_str(), kOpenRead | kOpenWrite));
    EXPECT_EQ(f.GetSize(), 10u);
    // AB overwrites the first two bytes and leaves the other eight in place.
    EXPECT_EQ(f.Write("AB", 2), 2);
    f.Close();
    EXPECT_EQ(Slurp(path), "AB23456789");
    ASSERT_TRUE(f.Open((dir / "new.bin").c_str(), kOpenRead | kOpenWrite));  // created
    f.Close();
    ASSERT_TRUE(f.Open(path.c_str(), kOpenWrite));  // truncated
    EXPECT_EQ(f.GetSize(), 0u);
    f.Close();

    // Windows-style names: backslashes and a case-insensitive fallback.
    ASSERT_TRUE(lumeno::platform::MakeFolder(dir / "Save"));
    { std::ofstream(dir / "Save/Save001.dat") << "save"; }
    // Backslashes act as separators, and Save001.dat is still found through folder and file names
    // with different case.
    ASSERT_TRUE(f.Open((dir.path() + "\\save\\SAVE001.DAT").c_str(), kOpenRead));
    EXPECT_EQ(f.Read(buf, 32), 4);
    f.Close();

    // Delete needs no handle; a missing file fails.
    EXPECT_TRUE(FileHandle::Delete(dir.path() + "\\SAVE\\save001.dat"));
    EXPECT_FALSE(std::ifstream(dir / "Save/Save001.dat").good());
    EXPECT_FALSE(FileHandle::Delete(dir / "Save/Save001.dat"));

    if (geteuid() != 0) {  // root writes through file permissions
        { std::ofstream(dir / "ro.bin") << "x"; }
        lumeno::platform::SetPermissions(dir / "ro.bin", 0444);
        EXPECT_FALSE(f.Open((dir / "ro.bin").c_str(), kOpenWrite));
    }
}

TEST(FileHandle, TimeStampsInLocalTime) {
    TempDir dir;
    std::string path = dir / "t.dat";
    // UTC, a fixed offset and a zone with summer-time rules.
    const char* zones[] = {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        ScopedTz tz(zone);
        FileHandle f;
        ASSERT_TRUE(f.Open(path.c_str(), kOpenWrite));
        struct {
            int32_t date, time;
            const char* text;
        } cases[] = {{20090131, 235959, "2009/01/31 23:59"},
                     {20100715, 35000, "2010/07/15 03:50"},  // summer time where there is one
                     {20000229, 0, "2000/02/29 00:00"}};
        for (const auto& c : cases) {
            // 35000 is 03:50:00; the text form keeps only hours and minutes.
            ASSERT_TRUE(f.SetTimeStamp(c.date, c.time)) << c.date;
            int32_t date = 0, time = 0;
            ASSERT_TRUE(f.GetTimeStamp(&date, &time));
            EXPECT_EQ(date, c.date);
            EXPECT_EQ(time, c.time);
            char text[32];
            ASSERT_TRUE(f.GetTimeText(text));
            EXPECT_STREQ(text, c.text);
        }
        // The stamp is the file's own: a second handle sees it.
        FileHandle g;
        ASSERT_TRUE(g.Open(path.c_str(), kOpenRead));
        int32_t date = 0, time = 0;
        ASSERT_TRUE(g.GetTimeStamp(&date, &time));
        EXPECT_EQ(date, 20000229);

        // Dates and times that do not exist fail and leave the stamp alone.
        for (auto bad : {std::pair{20090230, 0}, {20091301, 0}, {20090100, 0}, {20090131, 240000},
                         {20090131, 6000}, {20090131, 99}, {-20090131, 0}}) {
            // In turn: February 30, month 13, day 0, hour 24, minute 60, second 99, and a negative
            // date.
            EXPECT_FALSE(f.SetTimeStamp(bad.first, bad.second)) << bad.first << " " << bad.second;
        }
        // The last valid stamp, 2000-02-29 00:00:00, is still in place after all the refusals.
        ASSERT_TRUE(f.GetTimeStamp(&date, &time));
        EXPECT_EQ(date, 20000229);
        EXPECT_EQ(time, 0);
    }
}

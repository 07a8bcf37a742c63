// SPDX-License-Identifier: MIT
// The update check: the version comparison and the comma list rules, and fetches from a local HTTP
// server (the body unchanged, failures, a cancel).
#include "app/local_http_server.h"
#include "app/update_check.h"

#include <atomic>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace hexmoor
{
namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct CompareCase
{
    const char* Response;
    TVersionCheckResult Expected;
};

TEST(CompareVersion, FollowsTheCommaListRules)
{
    const CompareCase cases[] = {
        {"", vcUndetermined},
        {"   \r\n", vcUndetermined},
        {"\t \n\n", vcUndetermined},
        {"1.13", vcNoUpdate},
        {"1.14", vcUpdateAvailable},
        {"1.13,2022-12-01", vcNoUpdate},
        {"1.14,2022-12-01", vcUpdateAvailable},
        // One item: the whole text counts, line break and blanks included.
        {"1.13\r\n", vcUpdateAvailable},
        {"1.13\n", vcUpdateAvailable},
        {" 1.13", vcUpdateAvailable},
        {"1.13 ", vcUpdateAvailable},
        {"1.13, ", vcUpdateAvailable},
        {"\"1.13\"", vcUpdateAvailable},
        // Two or more items: only the first one counts.
        {"1.14 2022-12-01", vcUpdateAvailable},
        {"1.13 2022-12-01", vcNoUpdate},
        {"1.13\r\n2022-12-01\r\n", vcNoUpdate},
        {"  1.13 , 2022-12-01", vcNoUpdate},
        {"\"1.13\",\"2022 12 01\"", vcNoUpdate},
        {"1.13,", vcNoUpdate},
        {",1.13", vcUpdateAvailable},
        {"\"1,13\",x", vcUpdateAvailable},
        {"1.13.0,x", vcUpdateAvailable},
        // An error page delivered with a success status is not a version list.
        {"<html><body>Not here</body></html>", vcUpdateAvailable},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CompareVersion(c.Response, "1.13"), c.Expected) << '"' << c.Response << '"';
}

TEST(CompareVersion, IsCaseSensitive)
{
    EXPECT_EQ(CompareVersion("V1,x", "v1"), vcUpdateAvailable);
    EXPECT_EQ(CompareVersion("v1", "v1"), vcNoUpdate);
}

struct SplitCase
{
    const char* Text;
    std::vector<std::string> Items;
};

TEST(SplitCommaText, SplitsLikeACommaList)
{
    const SplitCase cases[] = {
        {"", {}},
        {" \t\r\n", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {" a  b ", {"a", "b"}},
        {"a , b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {",", {"", ""}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"\"\"", {""}},
        {"\"a\"b", {"a", "b"}},
        {"x\x01y", {"x", "y"}},
        {"caf\xc3\xa9,1", {"caf\xc3\xa9", "1"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_THAT(SplitCommaText(c.Text), ElementsAreArray(c.Items)) << '"' << c.Text << '"';
}

class FetchVersionTextTest : public ::testing::Test
{
protected:
    void UseHost(const std::string& Host) { ::setenv("HEXMOOR_UPDATE_HOST", Host.c_str(), 1); }
    void TearDown() override { ::unsetenv("HEXMOOR_UPDATE_HOST"); }
};

TEST_F(FetchVersionTextTest, AddressesFollowTheHost)
{
    UseHost("updates.example.org:8080");
    EXPECT_EQ(VersionFileUrl("hexmoor"), "http://updates.example.org:8080/versions/hexmoor.txt");
    EXPECT_EQ(DownloadPageUrl(), "http://updates.example.org:8080/download.php");
}

TEST_F(FetchVersionTextTest, ReturnsTheBodyUnchanged)
{
    test::LocalHttpServer server(200, "1.14,2022-12-01\r\n");
    UseHost(server.Host());
    EXPECT_EQ(FetchVersionText("hexmoor"), "1.14,2022-12-01\r\n");
    EXPECT_THAT(server.RequestLines(), ElementsAre("GET /versions/hexmoor.txt HTTP/1.1"));
}

TEST_F(FetchVersionTextTest, FailuresGiveTheEmptyText)
{
    {
        test::LocalHttpServer notFound(404, "1.13");
        UseHost(notFound.Host());
        EXPECT_EQ(FetchVersionText("hexmoor"), "");
    }
    {
        test::LocalHttpServer moved(301, "1.13");
        UseHost(moved.Host());
        EXPECT_EQ(FetchVersionText("hexmoor"), "");
    }
    {
        test::LocalHttpServer tooBig(200, std::string(200 * 1024, '1'));
        UseHost(tooBig.Host());
        EXPECT_EQ(FetchVersionText("hexmoor"), "");
    }
    UseHost(test::LocalHttpServer::DeadHost());
    EXPECT_EQ(FetchVersionText("hexmoor"), "");
}

TEST_F(FetchVersionTextTest, CancelEndsAWaitingRequest)
{
    test::LocalHttpServer silent(0, "");
    UseHost(silent.Host());
    std::atomic<bool> cancel{false};
    std::thread canceller(
        [&]
        {
            while (silent.RequestLines().empty())
                std::this_thread::yield();
            cancel = true;
        });
    // Without the cancel this would wait for the whole time-out, beyond the test's own limit.
    EXPECT_EQ(FetchVersionText("hexmoor", 3600, &cancel), "");
    canceller.join();
}

TEST_F(FetchVersionTextTest, EmptyBodyIsUndetermined)
{
    test::LocalHttpServer server(200, "");
    UseHost(server.Host());
    EXPECT_EQ(CompareVersion(FetchVersionText("hexmoor"), "1.13"), vcUndetermined);
}
} // namespace
} // namespace hexmoor

// The proxy of the real programs: every request of a command through a proxy on loopback,
// and a clear reason when that proxy is down or cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "devsite/dev_site.h"
#include "program_folder.h"
#include "support/http_proxy.h"

namespace quivra {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;

class ProxyCommandTest : public test::ProgramFolderSuite {
  protected:
    void SetUp() override {
        ProgramFolderSuite::SetUp();
        for (const char* file : {"downloads.db", "downloads.db-wal", "downloads.db-shm"}) {
            fs::remove(folder() / file);
        }
        fs::remove_all(folder() / "downloads");
    }

    // Runs the program with variables added to its environment.
    static ProgramRun runWith(const std::vector<std::string>& variables,
                              const std::vector<std::string>& args) {
        std::vector<std::string> all = variables;
        all.push_back(program());
        all.insert(all.end(), args.begin(), args.end());
        return test::runProgram("/usr/bin/env", all);
    }

    static void storeProxy(const char* mode, const std::string& address) {
        writeConfigItems(configPath(), "download",
                         {{"proxyMode", mode},
                          {"proxyAddress", address},
                          {"proxyUser", "fern"},
                          {"proxyPassword", "pw-7fq2"}});
    }
};

TEST_F(ProxyCommandTest, EveryRequestOfLoginSearchAndGetGoesThroughTheProxy) {
    test::HttpProxy proxy;
    site().setQrScript({{true, 0}});
    const ProgramRun login = run({"--proxy", proxy.url(), "login", "--qr"});
    ASSERT_EQ(login.status, 0) << login.err;
    ASSERT_EQ(run({"search", "few", "--proxy", proxy.url()}).status, 0);

    // The stored proxy with its user, for the parse and the streams of a get.
    storeProxy("address", proxy.url());
    const ProgramRun get =
        run({"get", devsite::kOnePartBvid, "-o", (folder() / "downloads").string()});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ((get.out + get.err).find("pw-7fq2"), std::string::npos);

    std::set<std::string> paths;
    for (const auto& entry : proxy.log()) {
        const std::string target = entry.target.substr(site().baseUrl().size());
        paths.insert(target.substr(0, target.find('?')));
    }
    for (const std::string& path : std::vector<std::string>{
             "/qrcode/getLoginUrl", "/qrcode/getLoginInfo", "/x/web-interface/nav",
             "/x/web-interface/search/all/v2", "/x/web-interface/view", "/x/player/playurl",
             "/cover/" + std::string(devsite::kOnePartBvid) + ".jpg"}) {
        EXPECT_EQ(paths.count(path), 1u) << path;
    }
    const auto streams = std::count_if(paths.begin(), paths.end(), [](const std::string& path) {
        return path.rfind("/media/", 0) == 0;
    });
    EXPECT_EQ(streams, 2);
    // Each request the site saw came through the proxy: none went around it.
    EXPECT_EQ(site().requests().size(), proxy.log().size());
    size_t authorized = 0;
    for (const auto& entry : proxy.log())
        authorized += entry.authorization == "Basic ZmVybjpwdy03ZnEy";
    EXPECT_GE(authorized, 4u);  // view, playurl and the two streams at least
}

TEST_F(ProxyCommandTest, ProxyThatIsDownOrUnusableIsNamedAsTheReason) {
    test::HttpProxy proxy;
    const std::string dead = proxy.url();
    proxy.stop();
    const std::string socks = "socks5://fern:pw-7fq2@127.0.0.1:1080";
    struct Case {
        std::vector<std::string> environment;
        const char* mode;  // stored proxyMode
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{},
         "none",
         {"--proxy", dead, "info", devsite::kOnePartBvid},
         1,
         "解析失败：无法连接代理服务器\n"},
        {{"http_proxy=" + dead},
         "system",
         {"info", devsite::kOnePartBvid},
         1,
         "解析失败：无法连接代理服务器\n"},
        // Hosts of no_proxy are asked directly; the environment counts only in system mode.
        {{"http_proxy=" + dead, "no_proxy=127.0.0.1"},
         "system",
         {"info", devsite::kOnePartBvid},
         0,
         ""},
        {{"http_proxy=" + dead}, "none", {"info", devsite::kOnePartBvid}, 0, ""},
        // A SOCKS proxy is refused before anything is sent, the address never printed.
        {{},
         "none",
         {"--proxy", socks, "info", devsite::kOnePartBvid},
         2,
         "下载引擎不能使用SOCKS代理，请填写HTTP代理（http://主机:端口）"},
        {{},
         "none",
         {"--limit-rate", "2Q", "info", devsite::kOnePartBvid},
         2,
         "not a rate like 2M or 500K: 2Q"},
    };
    for (const Case& c : cases) {
        storeProxy(c.mode, "");
        const ProgramRun result = runWith(c.environment, c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << " " << c.mode;
        if (c.status == 2) {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find("pw-7fq2"), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, c.err) << c.args[0] << " " << c.mode;
        }
    }
}

}  // namespace
}  // namespace quivra

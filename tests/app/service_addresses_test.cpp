/*
 * Checks the service addresses built from a ServiceHosts value and how hosts and a proxy are read
 * from the settings file. The address builders each put their host in front of a constant path,
 * and IsValidHost decides which host texts are accepted. ReadServiceHosts keeps a field's default
 * whenever a setting fails that check. Proxy settings are handled differently: a text that cannot
 * be read is kept in unreadableProxy rather than dropped.
 */
#include "app/service_addresses.h"

#include <gtest/gtest.h>

#include "app/service_settings.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

TEST(ServiceAddresses, BuildsTheEndpoints) {
    const ServiceHosts hosts{"search.example:8080", "info.example", "convert.example",
                             "lyrics.example:81"};
    // A keyword is percent-encoded byte by byte, ASCII included: three spaces become %20%20%20,
    // and in the next case the 'a' after the Chinese character becomes %61.
    EXPECT_EQ(SearchAddress(hosts, "   "),
              "http://search.example:8080/webmusic/getsjplayinfo?flag=6&pn=1&pr=500&type=music"
              "&key=%20%20%20");
    EXPECT_EQ(SearchAddress(hosts, "中a"),
              "http://search.example:8080/webmusic/getsjplayinfo?flag=6&pn=1&pr=500&type=music"
              "&key=%E4%B8%AD%61");
    // The song-info rid goes out as given, space and all, with no encoding.
    EXPECT_EQ(SongInfoAddress(hosts, "MUSIC_1 x"),
              "http://info.example/webmusic/st/getNewMuiseByRid?rid=MUSIC_1 x");
    EXPECT_EQ(ConvertAddress(hosts, "MUSIC_1"),
              "http://convert.example/anti.s?type=convert_url&response=url&rid=MUSIC_1&format=mp3");
    // The lyrics address takes only the digits after MUSIC_, so MUSIC_228908 asks for
    // musicId=228908.
    EXPECT_EQ(LyricsAddress(hosts, "MUSIC_228908"),
              "http://lyrics.example:81/newh5/singles/songinfoandlrc?musicId=228908");
    // Only a rid of the service's own form names a song there; nothing else goes out.
    for (const char* odd : {"228908", "MUSIC_", "MUSIC_12a", "MUSIC_1&x=2", "music_1",
                            "MUSIC_123456789012345678901"}) {
        // Refused are a rid without the prefix, an empty or non-digit number, an appended query, a
        // lower-case prefix and a 21-digit number; each gives a value that tests false.
        EXPECT_FALSE(LyricsAddress(hosts, odd)) << odd;
    }
}

TEST(ServiceAddresses, DefaultHosts) {
    // A default-built ServiceHosts names the service's own hosts; the settings tests below compare
    // against these defaults.
    const ServiceHosts hosts;
    EXPECT_EQ(hosts.search, "player.kuwo.cn");
    EXPECT_EQ(hosts.info, "player.kuwo.cn");
    EXPECT_EQ(hosts.convert, "antiserver.kuwo.cn");
    EXPECT_EQ(hosts.lyrics, "m.kuwo.cn");
}

TEST(ServiceAddresses, HostOverrides) {
    // A host is a name or address with an optional port from 1 to 65535; an empty host or port,
    // port 0 or 65536, a port with other characters, and any slash, space, query or user part are
    // refused.
    for (const char* good : {"127.0.0.1:8080", "localhost", "a-b.example.cn:1", "h:65535"}) {
        EXPECT_TRUE(IsValidHost(good)) << good;
    }
    for (const char* bad :
         {"", ":80", "h:", "h:0", "h:65536", "h:80x", "a/b", "a b", "h?x=1", "user@h", "h:-1"}) {
        EXPECT_FALSE(IsValidHost(bad)) << bad;
    }
}

TEST(ServiceSettings, ServiceSectionOverridesEachHost) {
    testing_support::TempDir dir;
    const std::string ini = dir.File("yyst.ini");
    // The lines end in CRLF, as in the settings file; convert holds a space, so only search and
    // lyrics replace their defaults, and info, which is absent, keeps its own.
    testing_support::WriteFileBytes(
        ini, "[service]\r\nsearch=127.0.0.1:1\r\nlyrics=127.0.0.1:2\r\nconvert=a b\r\n");
    const ServiceHosts hosts = ReadServiceHosts(ini);
    EXPECT_EQ(hosts.search, "127.0.0.1:1");
    EXPECT_EQ(hosts.info, "player.kuwo.cn");
    EXPECT_EQ(hosts.convert, "antiserver.kuwo.cn");  // not a host: the default stays
    EXPECT_EQ(hosts.lyrics, "127.0.0.1:2");
    // SingleHost puts the one host it is given into the hosts, the lyrics field among them.
    EXPECT_EQ(SingleHost("h:1").lyrics, "h:1");
}

TEST(ServiceSettings, ProxyComesFromTheNetworkSection) {
    testing_support::TempDir dir;
    const std::string ini = dir.File("yyst.ini");
    struct Case {
        std::string file;
        Text proxy;
        Text unreadable = {};
    };
    for (const Case& c : {Case{"[network]\r\nproxy=127.0.0.1:3128\r\n", "127.0.0.1:3128"},
                          Case{"[network]\r\nproxy=http://proxy.lan:8080/\r\n", "proxy.lan:8080"},
                          Case{"[network]\r\nproxy=not a host\r\n", "", "not a host"},
                          Case{"[service]\r\nproxy=127.0.0.1:3128\r\n", ""}, Case{"", ""}}) {
        testing_support::WriteFileBytes(ini, c.file);
        const ServiceHosts hosts = ReadServiceHosts(ini);
        EXPECT_EQ(hosts.proxy, c.proxy) << c.file;
        EXPECT_EQ(hosts.unreadableProxy, c.unreadable) << c.file;
        // Whatever the proxy line holds, the service hosts keep their defaults.
        EXPECT_EQ(hosts.search, ServiceHosts().search);
    }
}

// What a user writes: host:port, with or without the scheme; anything else is refused rather
// than dropped, since a dropped proxy would mean a direct connection.
TEST(ServiceSettings, ReadsProxySettingsAsUsersWriteThem) {
    struct Case {
        const char* setting;
        std::optional<Text> proxy;
    };
    // An empty Text means no proxy and std::nullopt means a refused setting; surrounding spaces
    // are trimmed and the scheme is matched regardless of case, but a missing port, another
    // scheme, credentials or port 0 refuse it.
    for (const Case& c : {Case{"127.0.0.1:3128", "127.0.0.1:3128"},
                          Case{" http://127.0.0.1:18888 ", "127.0.0.1:18888"},
                          Case{"HTTP://proxy.lan:8080/", "proxy.lan:8080"}, Case{"", Text()},
                          Case{"proxy.lan", std::nullopt}, Case{"socks5://h:1080", std::nullopt},
                          Case{"http://", std::nullopt}, Case{"http://u:p@h:80", std::nullopt},
                          Case{"h:0", std::nullopt}, Case{"garbage!", std::nullopt}}) {
        EXPECT_EQ(ReadProxySetting(c.setting), c.proxy) << c.setting;
    }
}

}  // namespace
}  // namespace quillet

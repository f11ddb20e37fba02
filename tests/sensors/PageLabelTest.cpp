#include <gtest/gtest.h>

#include "sensors/PageLabel.h"

using namespace velmora;

TEST(PageLabelTest, LabelsFromAddressHostAndTitle) {
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        while (n-- > 0) out += unit;
        return out;
    };
    const std::string t60 = repeat("é", 60), t61 = repeat("e\u0301", 61), h70 = repeat("h", 70);  // t61: 122 code points
    using Opt = std::optional<std::string_view>;
    constexpr auto none = std::nullopt;
    struct Case {
        Opt title, url, host;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // The address decides whatever the title says; every "www." goes, wherever it stands.
        {"Some chat", "https://www.Example.COM/a?b", none, "Example.COM"},
        {"Anything", "https://mail.www.example.org/", none, "mail.example.org"},
        {none, "https://www.www.a.org", none, "a.org"},
        {"Writing", "https://CHATGPT.com/c/1", none, "ChatGPT"},
        {none, "https://www.chat.openai.com/", none, "ChatGPT"},
        {none, "https://sub.claude.ai/", none, "sub.claude.ai"},
        {none, "http://[::1]:8080/x", none, "::1"},
        // No host in it: the whole text, as long as it has a dot and no space.
        {"Title", "www.example.com/path", none, "example.com/path"},
        {"Title", "file:///home/me/notes.txt", none, "file:///home/me/notes.txt"},
        {"Title", "not a url.com", none, "Title"},
        {"Title", "", none, "Title"},
        // The host argument when the address gives nothing.
        {"Title", none, "www.perplexity.ai", "Perplexity"},
        {"Title", "garbage", "docs.example.net", "docs.example.net"},
        {"Title", none, "my site.com ", "my site.com "},
        {"Title", none, "  Sidebar  ", "Sidebar"},
        {"Title", none, h70, repeat("h", 57) + "\u2026"},
        {"Title", none, "3 TABS visible", "Title"},
        {"Title", none, "New Tab", "Title"},
        {"Title", none, "", "Title"},
        // The title alone, shortened past 60 characters; placeholders say nothing.
        {"  Quarterly report \n", none, none, "Quarterly report"},
        {t60, none, none, t60},
        {t61, none, none, repeat("e\u0301", 57) + "\u2026"},
        {"NEW TAB", none, none, none}, {"Untitled \u2014 Notes", none, none, none}, {"Settings - Privacy", none, none, none},
        {"Extensions \u2013 uBlock", none, none, none}, {"startpage search", none, none, none},
        {"Private Browsing", none, none, none}, {"INCOGNITO", none, none, none}, {" \t", none, none, none},
        {"Incognito mode explained", none, none, "Incognito mode explained"},
        {"private browsing tips", none, none, "private browsing tips"},
        {"My settings", none, none, "My settings"},
        {none, none, none, none},
        // A host that is nothing but "www." gives way to the title, else leaves an empty label.
        {"Title", "www.", none, "Title"},
        {none, "www.", none, ""},
        // Bytes that are not UTF-8 never break anything.
        {"\xff\xfe", "http://\xc3(/", none, "\xff\xfe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageLabel(c.title, c.url, c.host), c.expected)
            << c.title.value_or("-") << " | " << c.url.value_or("-") << " | " << c.host.value_or("-");
    EXPECT_EQ(hostWithoutWWW("no dots here"), std::nullopt);
}

TEST(PageLabelTest, HostsOfAddressesAsBrowsersShowThem) {
    const std::string longTail = "https://shop.example.com/p?" + std::string(100000, '[');
    const std::string longHost = "https://" + std::string(100000, 'a') + ".example/";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // Unescaped in the path, query or fragment.
        {"https://shop.example.com/products?filter[color]=red", "shop.example.com"},
        {"https://www.search.example/?q=a|b", "search.example"},
        {"https://api.example.org/v1/{id}/items", "api.example.org"},
        {"https://example.net/a^b`c\\d\"e<f>", "example.net"},
        {"https://de.wikipedia.org/wiki/Z\u00fcrich", "de.wikipedia.org"},
        {"https://sale.example.com/?off=50%", "sale.example.com"},
        {"https://sale.example.com/%zz%4", "sale.example.com"},
        {"https://docs.example.com/a b/#x#y", "docs.example.com"},
        {"https://chatgpt.com/c/1?x=[1]", "ChatGPT"},
        {"//cdn.example.com/a|b", "cdn.example.com"},
        // The authority: a user part is never the host; ports and IPv6 literals are no part of it.
        {"https://user:secret@www.example.com:8443/x", "example.com"},
        {"https://me@mail.example:p[a]s s@host.example/", "host.example"},
        {"http://[2001:db8::1]:8080/p?q=[x]", "2001:db8::1"},
        {"https://b\u00fccher.example/k", "b\u00fccher.example"},
        // Hostile and empty: the title, or the whole text when it is dotted and has no space.
        {"", "Title"},
        {"https://", "Title"},
        {"https:", "Title"},
        {"://", "Title"},
        {"http://[::1/", "Title"},
        {"https://exa mple.org/", "Title"},
        {"http://\xff\xfe.example/", "http://\xff\xfe.example/"},
        {longTail, "shop.example.com"},
        {longHost, std::string(100000, 'a') + ".example"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(pageLabel("Title", url, std::nullopt), expected) << url.substr(0, 80);
    EXPECT_EQ(addressHost("https://www.a.example/?q=a|b"), "www.a.example");
    EXPECT_EQ(addressHost("no address at all"), std::nullopt);
}

TEST(PageLabelTest, WindowTitlesLoseTheBrowsersName) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"Quarterly Budget - Chromium", "Quarterly Budget"},
        {"Quarterly Budget \u2014 Mozilla Firefox", "Quarterly Budget"},
        {"Quarterly Budget - Mozilla Firefox", "Quarterly Budget"},
        {"Quarterly Budget - Google Chrome", "Quarterly Budget"},
        {"Quarterly Budget - Brave  ", "Quarterly Budget"},
        {"Release notes - Vivaldi", "Release notes"},
        {"New Tab - Chromium", std::nullopt},  // the browser's own page, once its name is gone
        {"Chromium", "Chromium"},
        {"Notes on Chromium", "Notes on Chromium"},
        {"Budget - Chromium - Wiki", "Budget - Chromium - Wiki"},
    };
    for (const auto& [title, expected] : cases) EXPECT_EQ(pageLabel(title, std::nullopt, std::nullopt), expected) << title;
}

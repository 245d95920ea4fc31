// The request head as the test server and the tests' loopback servers read it.
#include "untHttpRequestHead.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Parses a head without its closing blank line. The line with no colon is dropped without spoiling
// the rest, and spaces around a value are trimmed.
TEST(HttpRequestHead, ReadsTheRequestLineAndFieldsInOrder)
{
    const THttpRequestHead head = ParseHttpRequestHead("POST /a%20b?x=1&y=2 HTTP/1.1\r\n"
                                                       "Host: 127.0.0.1\r\n"
                                                       "X-Twice:  first \r\n"
                                                       "no colon here\r\n"
                                                       "x-twice: second\r\n"
                                                       "Content-Length: 5");
    EXPECT_TRUE(head.WellFormed());
    EXPECT_EQ(head.RequestLine, "POST /a%20b?x=1&y=2 HTTP/1.1");
    EXPECT_EQ(head.Method, "POST");
    EXPECT_EQ(head.Target, "/a%20b?x=1&y=2");
    // Target keeps the bytes as sent, while the path from Url() is decoded: %20 becomes a space.
    EXPECT_EQ(head.Url().path(), "/a b");
    EXPECT_EQ(head.Url().query(), "x=1&y=2");
    const THttpFields expected{
        {"Host", "127.0.0.1"}, {"X-Twice", "first"}, {"x-twice", "second"}, {"Content-Length", "5"}};
    // Order, spelling of the names and repeated fields are all kept.
    EXPECT_EQ(head.Fields, expected);
    // The search ignores case and gives the first of two equal names, whereas the map by
    // lower-case name below gives the last.
    EXPECT_EQ(FindHttpField(head.Fields, "X-TWICE"), QByteArray("first"));
    EXPECT_EQ(FindHttpField(head.Fields, "accept"), std::nullopt);
    EXPECT_EQ(head.FieldsByLowerName().value("x-twice"), "second");
    EXPECT_EQ(head.ContentLength(), 5);
}

// A request line needs exactly three parts. The length is judged apart from that: no field means
// 0, while a word, a negative number or an empty value gives no length at all, and the head still
// counts as well formed.
TEST(HttpRequestHead, RequestLineAndLengthChecks)
{
    const struct
    {
        QByteArray Head;
        bool WellFormed;
        std::optional<qsizetype> Length;
    } cases[] = {
        {"GET / HTTP/1.1", true, 0},
        {"GET /", false, 0},
        {"GET / HTTP/1.1 extra", false, 0},
        {"GET / HTTP/1.1\r\nContent-Length: 12", true, 12},
        {"GET / HTTP/1.1\r\nContent-Length: twelve", true, std::nullopt},
        {"GET / HTTP/1.1\r\nContent-Length: -1", true, std::nullopt},
        {"GET / HTTP/1.1\r\nContent-Length:", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const THttpRequestHead head = ParseHttpRequestHead(c.Head);
        EXPECT_EQ(head.WellFormed(), c.WellFormed) << c.Head.constData();
        EXPECT_EQ(head.ContentLength(), c.Length) << c.Head.constData();
    }
}

TEST(HttpRequestHead, WholeRequestAtTheFrontWaitsForItsBody)
{
    const QByteArray request = "POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    EXPECT_EQ(HttpHeadEnd(request), request.indexOf("\r\n\r\n"));
    // The first 20 bytes end just inside the second line, so the head has no end yet.
    EXPECT_EQ(HttpRequestAtFront(request.left(20)), std::nullopt);
    // Here the head is complete, but two of the three body bytes are not enough.
    EXPECT_EQ(HttpRequestAtFront(request.chopped(1)), std::nullopt);

    const std::optional<THttpRequestBytes> whole = HttpRequestAtFront(request + "GET /next");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Head.Target, "/p");
    EXPECT_EQ(whole->Body, "abc");
    // Size covers head, blank line and body, so the start of the next request is left out and the
    // caller can tell where it begins.
    EXPECT_EQ(whole->Size, request.size());

    // A length that is not one counts as no body.
    const std::optional<THttpRequestBytes> unmeasured =
        HttpRequestAtFront("POST /p HTTP/1.1\r\nContent-Length: x\r\n\r\nabc");
    // The request is handed out at once and does not wait for a body whose length cannot be known.
    ASSERT_TRUE(unmeasured);
    EXPECT_TRUE(unmeasured->Body.isEmpty());
}

} // namespace

// The browser front-end's rules: which requests are this server's own, the
// address forms --web takes, a port that is taken, and messages from a page
// reaching the board (or being dropped with the reason).
#include "boardsim/web_front.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <sstream>

#include "boardsim/session.h"

namespace {

using board::WebAddress;

// nullptr is a header that was not sent, which differs from one sent empty.
struct OriginCase {
  const char* listen;  // ADDR
  const char* host;    // Host header, nullptr: none
  const char* origin;  // Origin header, nullptr: none
  bool allowed;
};

class WebRequestAllowed : public ::testing::TestWithParam<OriginCase> {};

// The machine's own addresses are passed in as a fixed list, so the result does not depend on the
// network interfaces of the machine running the test. The port is 8080 throughout.
TEST_P(WebRequestAllowed, OnlyTheServersOwnAddress) {
  const OriginCase& c = GetParam();
  const WebAddress address{c.listen, 8080};
  EXPECT_EQ(board::WebRequestAllowed(address, {"127.0.0.1", "192.0.2.7"}, c.host, c.origin), c.allowed)
      << "Host " << (c.host ? c.host : "-") << ", Origin " << (c.origin ? c.origin : "-");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebRequestAllowed,
    ::testing::Values(OriginCase{"127.0.0.1", "127.0.0.1:8080", nullptr, true},
                      OriginCase{"127.0.0.1", "localhost:8080", "http://localhost:8080", true},
                      OriginCase{"127.0.0.1", "LOCALHOST:8080", "http://127.0.0.1:8080", true},
                      OriginCase{"127.0.0.1", "127.0.0.1:8080", "http://evil.example", false},
                      OriginCase{"127.0.0.1", "127.0.0.1:8080", "http://127.0.0.1:8081", false},
                      OriginCase{"127.0.0.1", "127.0.0.1:8080", "https://127.0.0.1:8080", false},
                      OriginCase{"127.0.0.1", "evil.example:8080", nullptr, false},  // DNS rebinding
                      OriginCase{"127.0.0.1", nullptr, nullptr, false},
                      OriginCase{"0.0.0.0", "192.0.2.7:8080", "http://192.0.2.7:8080", true},
                      OriginCase{"0.0.0.0", "198.51.100.1:8080", nullptr, false},
                      OriginCase{"192.0.2.7", "192.0.2.7:8080", nullptr, true},
                      OriginCase{"192.0.2.7", "localhost:8080", nullptr, false}));

// With a null host the port is not looked at, so refused cases just put 0.
struct AddressCase {
  const char* text;
  const char* host;  // nullptr: refused
  int port;
};

class WebAddressForms : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressForms, LoopbackUnlessGiven) {
  std::string error;
  const auto a = board::ParseWebAddress(GetParam().text, error);
  if (!GetParam().host) {
    EXPECT_FALSE(a);
    // The message has to name the option, so that the user sees which argument was refused.
    EXPECT_NE(error.find("--web"), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->host, GetParam().host);
  EXPECT_EQ(a->port, GetParam().port);
}

// A port alone means loopback. 65535 is the highest port taken and 65536 is refused; a host has to
// be a full dotted IPv4 address, so both a name and "1.2.3" fail.
INSTANTIATE_TEST_SUITE_P(Cases, WebAddressForms,
                         ::testing::Values(AddressCase{"8080", "127.0.0.1", 8080},
                                           AddressCase{"0.0.0.0:80", "0.0.0.0", 80},
                                           AddressCase{"10.1.2.3:65535", "10.1.2.3", 65535},
                                           AddressCase{"65536", nullptr, 0}, AddressCase{"", nullptr, 0},
                                           AddressCase{"host:8080", nullptr, 0}, AddressCase{"1.2.3:8080", nullptr, 0},
                                           AddressCase{"127.0.0.1:", nullptr, 0}, AddressCase{"-1", nullptr, 0}));

TEST(WebServer, ATakenPortIsOneLineWithTheFix) {
  // A port the test holds: bound and listening.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then tells which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  std::string error;
  EXPECT_EQ(board::WebServer::Start(WebAddress{"127.0.0.1", port}, error), nullptr);
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(port) + " for --web"), std::string::npos) << error;
  EXPECT_NE(error.find("choose a free port"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // Closed only after the checks, since the port has to be taken while Start tries it.
  close(fd);
}

// A constructor cannot use ASSERT_ macros, so failures are recorded with ADD_FAILURE and front
// stays null. It is null if either step failed, so a test that asserts on front has covered
// session too.
struct PageSession {
  std::unique_ptr<board::Session> session;
  std::unique_ptr<board::WebFront> front;
  std::ostringstream log;
  PageSession() {
    board::SessionOptions o;
    o.program_dir = BOARD_BIN_DIR;
    std::string error;
    session = board::Session::Create(o, error);
    if (!session) ADD_FAILURE() << error;
    // Port 0: the kernel's choice, so tests never collide.
    if (session) front = board::WebFront::Start(WebAddress{"127.0.0.1", 0}, *session, log, error);
    if (session && !front) ADD_FAILURE() << error;
  }
};

// Messages go straight to Apply, with no browser or socket between. Each expected reason is only a
// part of the full text: "accepted: SELECT" matches the start of the list of buttons, whatever
// follows it.
TEST(WebFront, MalformedMessagesAreDroppedWithTheReason) {
  PageSession p;
  ASSERT_TRUE(p.front);
  const struct {
    const char* message;
    const char* why;
  } cases[] = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {"{\"kind\":\"tap\"}", "no \"t\""},
      {"{\"t\":\"tap\",\"name\":\"MIDDLE\"}", "tap: unknown button \"MIDDLE\"; accepted: SELECT"},
      {"{\"t\":\"turn\",\"n\":\"x\"}", "turn: detents \"x\": expected +N or -N"},
      {"{\"t\":\"turn\",\"n\":0}", "turn: detents \"0\": expected +N or -N"},
      {"{\"t\":\"mouse\",\"dx\":300,\"dy\":0}", "mouse: movement \"300\" is not a whole number from -256 to 255"},
      {"{\"t\":\"fault\",\"name\":\"gremlin\"}", "fault: unknown fault \"gremlin\"; accepted: hse"},
      {"{\"t\":\"uart-line\",\"baud\":9600,\"format\":\"9Q1\"}", "uart-line: bad frame format \"9Q1\""},
      {"{\"t\":\"loopback\",\"name\":\"eth\",\"on\":true}", "loopback: unknown line \"eth\"; accepted: rs485"},
      {"{\"t\":\"selfdestruct\"}", "unknown kind \"selfdestruct\""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(p.front->Apply(c.message, why)) << c.message;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.message << " -> " << why;
  }
  // Refused messages must not stop the session, so it still has to run afterwards.
  EXPECT_TRUE(p.session->RunFor(board::Millis(100))) << "the run goes on";
}

// Button names are taken in either letter case: "down" presses and "DOWN" releases the same
// button. Each effect is read back with no RunFor in between, so a message has to act by the time
// Apply returns.
TEST(WebFront, MessagesReachTheBoard) {
  PageSession p;
  ASSERT_TRUE(p.front);
  board::Board& b = p.session->GetBoard();
  std::string why;
  ASSERT_TRUE(p.front->Apply(R"({"t":"button","name":"down","down":true})", why)) << why;
  EXPECT_TRUE(b.GetButtons().Held(board::Button::kDown));
  ASSERT_TRUE(p.front->Apply(R"({"t":"button","name":"DOWN","down":false})", why)) << why;
  EXPECT_FALSE(b.GetButtons().Held(board::Button::kDown));
  ASSERT_TRUE(p.front->Apply(R"({"t":"loopback","name":"can","on":true})", why)) << why;
  EXPECT_TRUE(b.Can().Loopback());
  ASSERT_TRUE(p.front->Apply(R"({"t":"uart-line","baud":9600,"format":"7E1"})", why)) << why;
  EXPECT_EQ(b.Uart1Peer().Baud(), 9600u);
  EXPECT_EQ(b.Uart1Peer().Format().Describe(), "7E1");
  ASSERT_TRUE(p.front->Apply(R"({"t":"fault","name":"hse"})", why)) << why;
  EXPECT_TRUE(b.Faults().Has(board::Fault::kHse));
  ASSERT_TRUE(p.front->Apply(R"({"t":"reset"})", why)) << why;
  // Asserted first, because back() on an empty container is undefined.
  ASSERT_FALSE(b.Resets().empty());
  EXPECT_EQ(b.Resets().back().cause, "reset pin");
}

}  // namespace

// https certificate checks of both request paths against nginx with a self-signed certificate
// made by `openssl req` in the test's temp folder: by default the system's store decides, so
// the download fails (and a file target is left absent); with the certificate configured as the
// CA file it succeeds; a different CA file still fails; verification off succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/web/HttpClient.h"
#include "engine/web/WebRequest.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1 (name and address) and its key, written to dir.
skiff::test::TlsFiles MakeCertificate(const fs::path& dir, const std::string& stem) {
  skiff::test::TlsFiles files{dir / (stem + ".crt"), dir / (stem + ".key")};
  // The key is left unencrypted by -nodes, so the server can load it without a passphrase. The
  // address stands in subjectAltName as an IP entry, because clients that connect by address
  // compare it with that. Two days of validity are plenty, as each run makes new files.
  const auto result = skiff::test::RunProcess(
      "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  files.key.string(), "-out", files.certificate.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  // Stops the suite's set-up with the tool's own output, instead of letting later cases fail for
  // an unclear reason.
  if (result.exitCode != 0) throw std::runtime_error("openssl req failed: " + result.output);
  return files;
}

// What the client is told to trust, from its untouched defaults to no check at all.
enum class Trust { SystemStore, ServerCertificate, OtherCertificate, NoVerification };

struct TrustCase {
  const char* name;
  Trust trust;
  bool succeeds;
};

class HttpsVerifyTest : public EngineTest, public ::testing::WithParamInterface<TrustCase> {
 protected:
  HttpsVerifyTest() : EngineTest(1.0 / 60.0) {}
  // Runs once for all cases, as starting openssl and nginx for each would be slow. The certificate
  // and the body must exist before the server starts, so it comes last.
  static void SetUpTestSuite() {
    certs = std::make_unique<TempDir>("skiff-https-certs");
    server = MakeCertificate(certs->path(), "server");
    other = MakeCertificate(certs->path(), "other");
    content = std::make_unique<TempDir>("skiff-https-root");
    content->Write("asset.bin", kBody);
    nginx = std::make_unique<skiff::test::NginxServer>(content->path(), server);
  }
  static void TearDownTestSuite() {
    // Reverse order of the set-up: the server stops before the folders with its content and key
    // are removed.
    nginx.reset();
    content.reset();
    certs.reset();
  }
  void TearDown() override {
    // Drops requests a failed case may have left behind before the engine is taken down, so none
    // lives on into the next case.
    WebRequest::AbortAllSilently();
    EngineTest::TearDown();
  }

  // Applies the case's trust setting to either client.
  template <class Client>
  static void Configure(Client& client, Trust trust) {
    // A template, since HttpClient and WebRequest offer the same two setters and both paths must
    // be put to the same cases.
    switch (trust) {
      case Trust::SystemStore:
        // Nothing is set, so this case tests the defaults as an application would meet them.
        break;
      case Trust::ServerCertificate:
        client.SetCaFile(server.certificate.string());
        break;
      case Trust::OtherCertificate:
        client.SetCaFile(other.certificate.string());
        break;
      case Trust::NoVerification:
        client.SetVerifyCertificates(false);
        break;
    }
  }

  // 5003 bytes, more than one block of 1024, with a different ending so that a body cut short or
  // missing its tail is noticed.
  static inline const std::string kBody = std::string(5000, 's') + "end";
  static inline std::unique_ptr<TempDir> certs;
  static inline std::unique_ptr<TempDir> content;
  static inline skiff::test::TlsFiles server;
  static inline skiff::test::TlsFiles other;
  static inline std::unique_ptr<skiff::test::NginxServer> nginx;
  // A new folder for each case, unlike the shared ones above. A file saved by a case that succeeds
  // can't upset the check for an absent file in another.
  TempDir out{"skiff-https-out"};
};

TEST_P(HttpsVerifyTest, WorkerClientDownload) {
  HttpClient client;
  Configure(client, GetParam().trust);
  std::string received;
  const auto response = client.Get(nginx->url("/asset.bin"), 0, [&](std::span<const std::uint8_t> block) {
    received.append(reinterpret_cast<const char*>(block.data()), block.size());
    return true;
  });
  if (GetParam().succeeds) {
    EXPECT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(received, kBody);
  } else {
    // The check fails in the handshake, before any HTTP is spoken, so there is no status and not
    // one body byte. The word "certificate" in the error tells this failure from a server that
    // can't be reached.
    EXPECT_EQ(response.outcome, HttpOutcome::ConnectionError);
    EXPECT_EQ(response.status, 0);
    EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
    EXPECT_TRUE(received.empty());
  }
}

TEST_P(HttpsVerifyTest, MainThreadFileRequest) {
  const std::string target = out / "asset.bin";
  auto request = WebRequest::GetFile(nginx->url("/asset.bin"), target);
  // Comes before Send(), so the trust setting is in place when the connection is made.
  Configure(*request, GetParam().trust);
  request->Send();
  // Runs until the request is done and no longer counted as active, or for at most 3000 frames.
  // The bound turns a request that hangs into a failed assertion below instead of an endless test.
  for (int frame = 0; frame < 3000 && !(request->isDone() && WebRequest::ActiveCount() == 0); ++frame) {
    WebRequest::WaitForNetwork(10);
    Engine::Instance().Step();
  }
  ASSERT_TRUE(request->isDone());
  if (GetParam().succeeds) {
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(skiff::test::ReadFile(target), kBody);
  } else {
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_NE(request->error().find("certificate"), std::string::npos) << request->error();
    // Neither the target nor the ".download" file beside it may remain, or a later start could
    // take it for a finished download.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".download"));
  }
}

// The other certificate is made with the same name and address as the server's, differing in its
// key. Its refusal therefore comes from missing trust and not from a wrong host name. The case
// names become part of the test names, so they hold letters and digits alone.
INSTANTIATE_TEST_SUITE_P(Trust, HttpsVerifyTest,
                         ::testing::Values(TrustCase{"SystemStoreRefusesSelfSigned", Trust::SystemStore, false},
                                           TrustCase{"ServerCertificateAsCa", Trust::ServerCertificate, true},
                                           TrustCase{"UnrelatedCaRefuses", Trust::OtherCertificate, false},
                                           TrustCase{"VerificationOff", Trust::NoVerification, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skiff::test

// TLS is verified: an https server whose certificate the system does not trust cannot be
// reached, even on this PC.
#include "net/server_connection.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tovrel::net {
namespace {

// These deleters let unique_ptr own the C handles, so an ASSERT that returns early still frees
// them.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

// A fresh self-signed certificate for 127.0.0.1 (name and address both right, so only the
// trust is missing), written as PEM files into `folder`.
void write_self_signed(const std::filesystem::path& folder) {
    // EVP_EC_gen answers null on failure, which the next line catches.
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that can carry the
    // alternative name added below.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from an hour ago until a day from now, so the dates give no reason for a refusal.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    // The name still belongs to the certificate: adding the entry changes the certificate in
    // place, and nothing here frees it.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(certificate.get(), name);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> alt_name(X509V3_EXT_conf_nid(
        nullptr, nullptr, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1")));
    ASSERT_TRUE(alt_name);
    // X509_add_ext stores a copy, so alt_name still frees its own extension.
    X509_add_ext(certificate.get(), alt_name.get(), -1);
    // Signing comes last because the signature covers the fields set above. The result is the
    // signature's length, hence the check against 0.
    ASSERT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);

    // Both files are flushed and closed when the function returns, before the server loads them.
    std::unique_ptr<FILE, FileClose> key_file(std::fopen((folder / "key.pem").c_str(), "wb"));
    std::unique_ptr<FILE, FileClose> cert_file(std::fopen((folder / "cert.pem").c_str(), "wb"));
    ASSERT_TRUE(key_file && cert_file);
    ASSERT_EQ(
        PEM_write_PrivateKey(key_file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
    ASSERT_EQ(PEM_write_X509(cert_file.get(), certificate.get()), 1);
}

TEST(Tls, AnUntrustedCertificateCannotBeReached) {
    const auto folder = std::filesystem::temp_directory_path() /
                        fmt::format("tovrel-tls-{}", static_cast<long>(getpid()));
    std::filesystem::create_directories(folder);
    write_self_signed(folder);
    httplib::SSLServer server((folder / "cert.pem").c_str(), (folder / "key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    // Atomic because the handler runs on a server thread while the test reads it here.
    std::atomic<bool> answered = false;
    server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        answered = true;
        response.set_content("[]", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // listen_after_bind blocks until stop(), so it needs a thread of its own.
    std::thread thread([&] { server.listen_after_bind(); });
    // stop() has no effect on a server that is not running yet, and join() would then wait
    // forever.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const std::string address = fmt::format("https://127.0.0.1:{}", port);
    EXPECT_EQ(api_request(address, "t", "/api/games"), fail(std::string(CANNOT_REACH)));
    // The refusal is the certificate's, not a server that was not there.
    const auto sent = send_on_shared_client(HttpRequest{.url = address + "/api/games"});
    ASSERT_FALSE(sent.has_value());
    EXPECT_NE(sent.error().find("certificate"), std::string::npos) << sent.error();
    EXPECT_FALSE(answered);

    server.stop();
    thread.join();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tovrel::net

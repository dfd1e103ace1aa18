#include "board/web/TlsContext.h"

#include <openssl/ssl.h>
#include <sys/stat.h>

namespace board::web {
namespace {

namespace ssl = boost::asio::ssl;

// A key anyone but its owner may read or change is no longer the board's own.
std::string KeyExposure(const std::filesystem::path& key) {
    struct stat status {};
    if (::stat(key.c_str(), &status) != 0) return key.string() + ": cannot be read";
    if (status.st_mode & (S_IRWXG | S_IRWXO))
        return key.string() + ": others may read the private key (chmod 600 it)";
    return "";
}

std::string Failed(const std::filesystem::path& file, const boost::system::error_code& error) {
    return file.string() + ": " + error.message();
}

}  // namespace

TlsLoad LoadTls(const std::filesystem::path& certificate, const std::filesystem::path& key) {
    if (std::string exposed = KeyExposure(key); !exposed.empty()) return {nullptr, exposed};
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // The key first: a certificate that does not match it then leaves no key
    // in use, which the check below names.
    boost::system::error_code error;
    context->use_private_key_file(key.string(), ssl::context::pem, error);
    if (error) return {nullptr, Failed(key, error)};
    context->use_certificate_chain_file(certificate.string(), error);
    if (error) return {nullptr, Failed(certificate, error)};
    if (SSL_CTX_check_private_key(native) != 1)
        return {nullptr, key.string() + ": not the key of the certificate in " + certificate.string()};
    return {context, ""};
}

}  // namespace board::web

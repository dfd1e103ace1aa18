#pragma once
#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <memory>
#include <string>

// The web port's TLS: TLS 1.2 and 1.3 only, the certificate chain as a
// certificate service issues it (the leaf, then its intermediates, in one PEM
// file) and its private key. Each connection holds the context it began
// with, so a new one can replace it without touching calls already up.
namespace board::web {

using TlsContext = std::shared_ptr<boost::asio::ssl::context>;

struct TlsLoad {
    TlsContext context;  // null when the files cannot be used
    std::string error;   // one line for the sysop
};

TlsLoad LoadTls(const std::filesystem::path& certificate, const std::filesystem::path& key);

}  // namespace board::web

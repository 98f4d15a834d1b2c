/*
 * Builds GnuTLS certificate credentials that trust the system store plus extra PEM files, and
 * caches them per list of file paths. On each call, Shared reads the current bytes of the files
 * and compares them with the bytes stored when that entry was built; the credentials are rebuilt
 * only when they differ. The mutex guards the shared map, but the files are read before it is
 * taken, so file reads never run while the lock is held.
 */
#include "core/xmpp/TlsCredentials.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// What the files hold now: a file replaced at the same path (a service that made itself a new
// certificate) is loaded afresh.
std::string contentsOf(const gloox::StringList& files) {
    std::string contents;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        contents += std::string(std::istreambuf_iterator<char>(in), {});
        // The separator keeps files apart in the comparison: files holding "ab" and "" join
        // differently from files holding "a" and "b". A missing file reads as empty.
        contents += '\0';
    }
    return contents;
}

}  // namespace

std::shared_ptr<const TlsCredentials> TlsCredentials::Shared(
    const gloox::StringList& extraAuthorities) {
    struct Loaded {
        std::string contents;
        std::shared_ptr<const TlsCredentials> credentials;
    };
    static std::mutex mutex;
    static std::map<gloox::StringList, Loaded> loaded;
    const std::string contents = contentsOf(extraAuthorities);
    std::lock_guard<std::mutex> lock(mutex);
    Loaded& entry = loaded[extraAuthorities];
    // Replacing the entry drops only the cache's reference, so sessions still holding the old
    // credentials keep them alive until they release them.
    if (entry.credentials == nullptr || entry.contents != contents) {
        entry = {contents, std::make_shared<const TlsCredentials>(extraAuthorities)};
    }
    return entry.credentials;
}

TlsCredentials::TlsCredentials(const gloox::StringList& extraAuthorities) {
    // On allocation failure the object stays usable, but Get() returns null.
    if (gnutls_certificate_allocate_credentials(&m_credentials) < 0) {
        m_credentials = nullptr;
        return;
    }
    gnutls_certificate_set_x509_system_trust(m_credentials);
    for (const std::string& file : extraAuthorities) {
        gnutls_certificate_set_x509_trust_file(m_credentials, file.c_str(), GNUTLS_X509_FMT_PEM);
    }
}

TlsCredentials::~TlsCredentials() {
    if (m_credentials != nullptr) {
        gnutls_certificate_free_credentials(m_credentials);
    }
}

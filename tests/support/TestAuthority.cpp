/*
 * Builds a throwaway certificate authority with GnuTLS and issues server credentials from it. The
 * constructor makes an ECDSA key and a self-signed authority certificate, then writes it as PEM
 * into a fresh folder. credentialsFor makes a key and an authority-signed certificate once per
 * host name and caches the credentials under a mutex. Trusted gives one shared instance, and the
 * destructor frees the cache, the certificate, the key and the folder.
 */
#include "tests/support/TestAuthority.h"

#include <ctime>
#include <fstream>

#include "tests/support/ChildProcess.h"

namespace mireval::test {
namespace {

// Ten years of 365 days: 315,360,000 seconds.
constexpr time_t kValidSeconds = 10L * 365 * 24 * 3600;

gnutls_x509_privkey_t NewKey() {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_privkey_init(&key);
    gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA,
                                 GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    return key;
}

// A version 3 certificate of `key` named `name`, valid from an hour ago for ten years.
gnutls_x509_crt_t NewCertificate(gnutls_x509_privkey_t key, const std::string& name,
                                 unsigned char serial) {
    gnutls_x509_crt_t certificate = nullptr;
    gnutls_x509_crt_init(&certificate);
    gnutls_x509_crt_set_version(certificate, 3);
    const unsigned char serialBytes[] = {1, serial};
    gnutls_x509_crt_set_serial(certificate, serialBytes, sizeof serialBytes);
    const time_t now = std::time(nullptr);
    // Starting an hour back makes the certificate valid already at the moment it is made.
    gnutls_x509_crt_set_activation_time(certificate, now - 3600);
    gnutls_x509_crt_set_expiration_time(certificate, now + kValidSeconds);
    gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, name.data(),
                                  static_cast<unsigned int>(name.size()));
    gnutls_x509_crt_set_key(certificate, key);
    unsigned char keyId[64];
    size_t keyIdSize = sizeof keyId;
    if (gnutls_x509_crt_get_key_id(certificate, 0, keyId, &keyIdSize) == 0) {
        gnutls_x509_crt_set_subject_key_id(certificate, keyId, keyIdSize);
    }
    return certificate;
}

std::string Pem(gnutls_x509_crt_t certificate) {
    gnutls_datum_t out{};
    if (gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_PEM, &out) != 0) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(out.data), out.size);
    gnutls_free(out.data);
    return text;
}

}  // namespace

TestAuthority& TestAuthority::Trusted() {
    // A function-local static: made on the first call, shared by every later caller, and destroyed
    // at program exit, which removes its folder.
    static TestAuthority authority("mireval test authority");
    return authority;
}

TestAuthority::TestAuthority(const std::string& name)
    : key_(NewKey()), certificate_(NewCertificate(key_, name, 1)) {
    gnutls_x509_crt_set_basic_constraints(certificate_, 1, -1);
    gnutls_x509_crt_set_key_usage(certificate_, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
    // Self-signed, as a root. Signing comes before the PEM export so that the file holds the
    // signed certificate.
    gnutls_x509_crt_sign2(certificate_, certificate_, key_, GNUTLS_DIG_SHA256, 0);
    folder_ = makeTempFolder("mireval-authority");
    certificatePath_ = folder_ + "/authority.pem";
    std::ofstream(certificatePath_) << Pem(certificate_);
}

TestAuthority::~TestAuthority() {
    for (auto& [name, credentials] : credentials_) {
        gnutls_certificate_free_credentials(credentials);
    }
    gnutls_x509_crt_deinit(certificate_);
    gnutls_x509_privkey_deinit(key_);
    removeFolder(folder_);
}

gnutls_certificate_credentials_t TestAuthority::credentialsFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] inserts a null entry for a new name. The lookup and the slot to fill are
    // therefore one step, and a repeated name returns the cached handle.
    gnutls_certificate_credentials_t& credentials = credentials_[name];
    if (credentials != nullptr) {
        return credentials;
    }
    gnutls_x509_privkey_t key = NewKey();
    gnutls_x509_crt_t certificate =
        NewCertificate(key, name, static_cast<unsigned char>(credentials_.size() + 1));
    // A leaf certificate: not an authority, used for digital signatures, and naming the host as a
    // DNS subject alternative name.
    gnutls_x509_crt_set_basic_constraints(certificate, 0, -1);
    gnutls_x509_crt_set_key_usage(certificate, GNUTLS_KEY_DIGITAL_SIGNATURE);
    gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_DNSNAME, name.data(),
                                         static_cast<unsigned int>(name.size()), GNUTLS_FSAN_SET);
    unsigned char keyId[64];
    size_t keyIdSize = sizeof keyId;
    if (gnutls_x509_crt_get_key_id(certificate_, 0, keyId, &keyIdSize) == 0) {
        gnutls_x509_crt_set_authority_key_id(certificate, keyId, keyIdSize);
    }
    gnutls_x509_crt_sign2(certificate, certificate_, key_, GNUTLS_DIG_SHA256, 0);
    gnutls_certificate_allocate_credentials(&credentials);
    gnutls_certificate_set_x509_key(credentials, &certificate, 1, key);
    // The local certificate and key are released here; the credentials stay in the map until the
    // destructor frees them.
    gnutls_x509_crt_deinit(certificate);
    gnutls_x509_privkey_deinit(key);
    return credentials;
}

}  // namespace mireval::test

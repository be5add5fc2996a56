// Certificates for TLS peers, made with the openssl command: a test CA and a
// server certificate signed by it. The loopback provider's site and the TLS
// tests use them.
#ifndef DEMO_HALVIC_TEST_CA_H
#define DEMO_HALVIC_TEST_CA_H

#include <string>
#include <vector>

namespace hvtest {

// A CA and one server certificate for the given names (host names become DNS
// names, IP literals IP addresses of the certificate), in a temporary folder
// removed with the object. Ok() is false, with the reason in Error(), when
// the openssl command failed.
class TestCa {
public:
    explicit TestCa(const std::vector<std::string>& inServerNames = {"localhost", "127.0.0.1"});
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    const std::string& Folder() const { return m_folder; }
    std::string CaFile() const { return m_folder + "/ca.pem"; }
    std::string ServerCertFile() const { return m_folder + "/server.pem"; }
    std::string ServerKeyFile() const { return m_folder + "/server.key"; }

private:
    bool Run(const std::string& inCommand);

    std::string m_folder;
    std::string m_error;
};

// A fresh folder "<temp>/<prefix>XXXXXX" (empty text when none could be made).
std::string MakeTempFolder(const char* inPrefix);
// Removes a folder and everything in it.
void RemoveTree(const std::string& inPath);

}  // namespace hvtest

#endif

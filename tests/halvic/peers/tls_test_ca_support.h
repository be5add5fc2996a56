// Certificates for the TLS tests, made at test time with the openssl command:
// a test CA and a server certificate signed by it, and a way to point the
// core's configuration file at the CA.
#ifndef TESTS_HALVIC_PEERS_TLS_TEST_CA_SUPPORT_H
#define TESTS_HALVIC_PEERS_TLS_TEST_CA_SUPPORT_H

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

// Gives the core a home folder of its own holding conf/setup.cfg with the
// given lines of section "general" (for example "CAFile=/path"), for the
// lifetime of the object; the previous HOME comes back afterwards.
class ScopedCoreConfig {
public:
    explicit ScopedCoreConfig(const std::vector<std::string>& inGeneralLines);
    ~ScopedCoreConfig();
    ScopedCoreConfig(const ScopedCoreConfig&) = delete;
    ScopedCoreConfig& operator=(const ScopedCoreConfig&) = delete;

    const std::string& Home() const { return m_home; }

private:
    std::string m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

// Removes a folder and everything in it.
void RemoveTree(const std::string& inPath);

}  // namespace hvtest

#endif

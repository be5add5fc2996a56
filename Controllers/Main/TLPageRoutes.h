#pragma once

// Installs the app's answers to the pages one feature opens of another
// (TLPageRouter): school entry, the usage guide and the QR scanner.
void TLInstallPageRoutes();

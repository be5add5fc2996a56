#pragma once

// Registers the IM's reset with logout and the cache reset (see
// TLSessionResets): the store manager and then the message manager are
// dropped, so that the next user or school gets managers of their own.
// The managers call it when they are built; calling it again changes nothing.
void TLIMRegisterSessionReset();

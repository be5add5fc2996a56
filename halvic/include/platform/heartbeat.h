// The host's heartbeat: called on the host's main thread every 10 to 20 ms,
// it runs one pass of due timers and queued messages of the core's main
// thread, never blocking.
#ifndef HALVIC_PLATFORM_HEARTBEAT_H
#define HALVIC_PLATFORM_HEARTBEAT_H

extern "C" void OPHeartBeat();

#endif

#pragma once

class TZOLPacket;

// The shared routines that reach the room registry, the window openers and the
// main window's hooks; the pure lookups and text routines are untSharedRoutines.

// Every room saved in AUTO_OPEN_ROOM that the room registry knows opens in a
// window of its own.
void OpenAutoOpenRooms();
// The channel tab's lists, pushed into the main window's channel web view.
void PushSubscribedChannelList(int tabIndex);
void PushMyChannelList(int tabIndex);
// For the room registry's timeline hook: the message goes to the timeline view
// while the main window shows it.
void PushTimelineMessage(const TZOLPacket& packet);

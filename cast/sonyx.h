/* libSonyx.so: takes part in a voice cast room.
 *
 * A host initialises the library with its callbacks, connects to a cast server
 * with a room id and a user id, and from then on the library receives and plays
 * the room's audio and, for a host user, captures, encodes and sends the voice.
 *
 * Texts are UTF-8. Every export may be called from any thread; the first export
 * called creates the library's client, SonyxFinalize frees it.
 *
 * Threads that call the host:
 *   - the library's event thread, one per client, calls OnClientConnected,
 *     OnClientDisconnected, OnAudioOut, OnAudioIn, OnAudioInDeviceChanged and
 *     OnAudioOutDeviceChanged, one at a time and in the order they happened;
 *   - the network thread calls OnClientConnectFail;
 *   - the thread that notices a volume change calls OnAudioOutVolumeChanged and
 *     OnAudioInVolumeChanged (the audio server's thread for a change made
 *     elsewhere, the network thread after a change of the default device).
 * A callback must not call SonyxFinalize.
 *
 * Settings:
 *   - SONYX_CAST_HOST (environment): the cast server used when SonyxConnect is
 *     given an empty or null host; "cast.qirra.example" when unset.
 *   - A port of 0 in SonyxConnect means the default port 9090.
 */
#ifndef SONYX_H
#define SONYX_H

#include <stdint.h>

#if defined(__GNUC__)
#define SONYX_EXPORT __attribute__((visibility("default")))
#else
#define SONYX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum SonyxUserType
{
    SONYX_USER = 0, /* listens only */
    SONYX_HOST = 1  /* also captures and sends */
};

/* Value channels of SonyxAudioGet/SetValueBool and SonyxAudioGet/SetValueInt. */
enum SonyxValueChannel
{
    SONYX_ECHO = 100,              /* bool, false: the echo flag sent with every audio frame */
    SONYX_AGC = 110,               /* bool, true: automatic gain control */
    SONYX_AGC_LEVEL = 111,         /* int, 24000: gain control target level */
    SONYX_DENOISE = 120,           /* bool, true: noise suppression */
    SONYX_DENOISE_LEVEL = 121,     /* int, -40: noise suppression in dB */
    SONYX_DEREVERB = 130,          /* bool, true: dereverberation */
    SONYX_VAD = 140,               /* bool, false: voice activity detection */
    SONYX_BITRATE = 150,           /* int, 64000: encoder bit rate in bit/s */
    SONYX_CAPTURE_GAIN = 160,      /* int, 100: capture gain in percent, above 100 amplifies */
    SONYX_PLAYOUT_GAIN = 170,      /* int, 100: playout gain in percent, above 100 amplifies */
    SONYX_SPEAKER_VOLUME = 180,    /* int 0-100: system volume of the default speaker */
    SONYX_MICROPHONE_VOLUME = 190, /* int 0-100: system volume of the default microphone */
    SONYX_CAPTURE_MUTED = 200,     /* bool, false */
    SONYX_PLAYOUT_MUTED = 210      /* bool, false */
};

typedef void (*SonyxNotifyProc)(void* context);
typedef void (*SonyxDisconnectedProc)(void* context, int32_t abnormal);
/* The level 0-100 of the last played or sent audio frame; 0 after a reset. */
typedef void (*SonyxLevelProc)(void* context, int32_t level);
/* The new system volume 0-100. */
typedef void (*SonyxVolumeProc)(void* context, uint32_t volume);
/* A device list: names[0] .. names[count - 1], valid during the call only. */
typedef void (*SonyxDeviceListProc)(void* context, const char* const* names, int32_t count);
/* A side's device list changed: the first entry's name and id (the default
 * device and -1 for a non-empty list) and the whole list, valid during the call. */
typedef void (*SonyxDeviceChangedProc)(void* context, const char* deviceName, int32_t deviceId,
                                       const char* const* names, int32_t count);

/* Each callback is a code pointer followed by the context pointer passed back as
 * its first argument. A null code pointer is not called, so an all-zero record
 * is valid. */
typedef struct SonyxInitRecord
{
    uint64_t reserved;
    SonyxNotifyProc OnClientConnected;
    void* OnClientConnectedContext;
    SonyxDisconnectedProc OnClientDisconnected;
    void* OnClientDisconnectedContext;
    SonyxNotifyProc OnClientConnectFail;
    void* OnClientConnectFailContext;
    SonyxLevelProc OnAudioOut;
    void* OnAudioOutContext;
    SonyxVolumeProc OnAudioOutVolumeChanged;
    void* OnAudioOutVolumeChangedContext;
    SonyxLevelProc OnAudioIn;
    void* OnAudioInContext;
    SonyxVolumeProc OnAudioInVolumeChanged;
    void* OnAudioInVolumeChangedContext;
    SonyxDeviceChangedProc OnAudioInDeviceChanged;
    void* OnAudioInDeviceChangedContext;
    SonyxDeviceChangedProc OnAudioOutDeviceChanged;
    void* OnAudioOutDeviceChangedContext;
} SonyxInitRecord;

/* Copies the callbacks into the client; a null record clears them. Returns 0. */
SONYX_EXPORT int32_t SonyxInit(const SonyxInitRecord* record);
/* Frees the client; the next export creates a new one without callbacks. */
SONYX_EXPORT void SonyxFinalize(void);

/* Disconnects when connected, then connects to host:port and registers in the room. */
SONYX_EXPORT void SonyxConnect(const char* host, uint16_t port, const char* roomUid, const char* userUid,
                               uint8_t userType, int32_t echoEnabled);
SONYX_EXPORT void SonyxDisconnect(void);
SONYX_EXPORT int32_t SonyxIsConnected(void);
SONYX_EXPORT uint8_t SonyxGetUserType(void);
SONYX_EXPORT void SonyxSetUserType(uint8_t userType);

/* Device lists start with the default entry ("기본 녹음 장치" / "기본 재생 장치", id -1);
 * the entry at position n + 1 is device id n. A null proc returns 0 and does
 * nothing; otherwise proc is called once with the list and the result is 1. */
SONYX_EXPORT int32_t SonyxAudioInGetDeviceList(SonyxDeviceListProc proc, void* context);
SONYX_EXPORT int32_t SonyxAudioInGetDeviceId(void);
/* The returned text stays valid until the next call of the same export on the same thread. */
SONYX_EXPORT const char* SonyxAudioInGetDeviceName(void);
SONYX_EXPORT void SonyxAudioInSetDeviceId(int32_t deviceId);
SONYX_EXPORT void SonyxAudioInSetDeviceByName(const char* name);

SONYX_EXPORT int32_t SonyxAudioOutGetDeviceList(SonyxDeviceListProc proc, void* context);
SONYX_EXPORT int32_t SonyxAudioOutGetDeviceId(void);
SONYX_EXPORT const char* SonyxAudioOutGetDeviceName(void);
SONYX_EXPORT void SonyxAudioOutSetDeviceId(int32_t deviceId);
SONYX_EXPORT void SonyxAudioOutSetDeviceByName(const char* name);

/* Unknown channels read as false / 0 and ignore writes. */
SONYX_EXPORT int32_t SonyxAudioGetValueBool(int32_t channel);
SONYX_EXPORT void SonyxAudioSetValueBool(int32_t channel, int32_t value);
SONYX_EXPORT int32_t SonyxAudioGetValueInt(int32_t channel);
SONYX_EXPORT void SonyxAudioSetValueInt(int32_t channel, int32_t value);

#ifdef __cplusplus
}
#endif

#endif

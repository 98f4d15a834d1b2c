#pragma once

#include <QString>

// Tells the user that the microphone or the speaker could not be opened, in an alert over the
// window (the device's own reason goes to the log): one alert at a time, however many attempts
// fail while it shows.
class SoundDeviceAlert {
  public:
    enum Kind {
        NoMicrophoneToRecord,  // a voice clip cannot be recorded
        NoSpeakerToPlay,       // a voice clip cannot be played
    };

    static void show(Kind kind, const QString& why);
    // The alert's message for `kind`.
    static QString message(Kind kind);
};

#pragma once

#include <QByteArray>
#include <QString>

// The sound of a voice clip as the chat shows and plays it: a WAV recording of the user's own,
// or a received clip, which is kept as Speex in Ogg the way it came and decoded only to play.
class VoiceClipAudio {
  public:
    // The clip's length in whole seconds: at least 1 for a clip that holds sound, 0 when the
    // file is missing or unreadable. A received clip is not decoded for it.
    static int seconds(const QString& path);
    // The clip as the bytes of a WAV file, for the player; empty when it cannot be read. A
    // received clip is decoded in memory, to no more sound than its pages claim (at most
    // kVoiceClipSecondsLimit).
    static QByteArray wav(const QString& path);

  private:
    static bool isReceivedClip(const QString& path);
};

#pragma once

#include <gloox/taghandler.h>

// A tag handler that ignores every tag.
template <class T>
class CTagHandlerT : public gloox::TagHandler {
  public:
    void handleTag(gloox::Tag* tag) override {}
};

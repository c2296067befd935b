// Texture channels: how the tessellator gives a surface's triangles texture
// coordinates. A channel, found by its number (0 to 99), holds explicit
// texture coordinates (a flag, five mapping values and four corner texture
// vertices), a texture surface and a copy of a host mapper description;
// every surface keeps a set of them.
#pragma once

#include <cstdint>

#include "host/heap.h"
#include "host/render.h"
#include "host/tab.h"
#include "kvi.h"

class KvSurface;

/// A host mapper description with the map channel it feeds.
class UVWMapperDesc : public UVWMapper, public VoxHeapOperators {
 public:
  /// The host mesh map channel (stored less one inside a channel).
  std::int32_t mapChannel = 0;
};

/// One texture channel; owns its texture surface and mapper description.
class KvTextureChannel {
 public:
  /// Channel `channel`: flag 0, mapping values 0, corners (0,0), (1,0),
  /// (0,1), (1,1), no texture surface, no mapper description.
  explicit KvTextureChannel(int channel);
  KvTextureChannel(const KvTextureChannel&) = delete;
  /// Keeps this channel's number; drops its mapper description; copies the
  /// flag, mapping values, texture vertices and a copy of the other's
  /// texture surface (null when it has none). Self-assignment does nothing.
  /// Result: this channel.
  KvTextureChannel& operator=(const KvTextureChannel& other);
  /// Deletes the texture surface and releases the mapper description.
  ~KvTextureChannel();

  /// Sets / clears the texture-coordinates flag.
  void SetTextureCoordinates() { coordinates_ = 1; }
  void UnsetTextureCoordinates() { coordinates_ = 0; }
  /// The texture-coordinates flag (1 set, 0 clear).
  int TextureCoordinates() const { return coordinates_; }
  /// Stores the five mapping values m1 ... m5.
  void SetTextureMapping(float m1, float m2, float m3, float m4, float m5);
  /// Out: the five mapping values.
  void TextureMapping(float& m1, float& m2, float& m3, float& m4, float& m5) const;
  /// Out: texture vertex k (0 u-min v-min, 1 u-max v-min, 2 u-min v-max,
  /// 3 u-max v-max); any other k leaves u and v unchanged.
  void GetTextureVertex(int k, float& u, float& v) const;
  /// Stores texture vertex k (0 to 3); any other k does nothing.
  void SetTextureVertex(int k, float u, float v);
  /// The texture surface, still owned by the channel, or null.
  KvSurface* TextureSurface() const { return surface_; }
  /// Replaces the texture surface by a copy of s (made before the old one
  /// goes, so s may be the channel's own). The caller keeps s. Result: 0,
  /// or 1 with nothing changed when no copy could be made.
  KvI::errCode SetTextureSurface(KvSurface& s);
  /// Deletes the texture surface. Result: 0.
  KvI::errCode ClearTextureSurface();
  /// Replaces the mapper description by a copy of d whose map channel is
  /// d's less one; a null d changes nothing.
  void SetMapper(UVWMapperDesc const* d);
  /// The mapper description, still owned by the channel, or null.
  UVWMapperDesc* GetMapper() const { return mapper_; }
  /// The channel number.
  int GetChannel() const { return channel_; }

 private:
  std::int32_t channel_;
  std::int32_t coordinates_ = 0;
  float mapping_[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float vertices_[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  KvSurface* surface_ = nullptr;
  UVWMapperDesc* mapper_ = nullptr;
};

/// The texture channels of one surface, in creation order, found by their
/// numbers (0 to 99). Only SetTextureCoordinates and SetMapper make
/// channels; the other operations on an absent channel only look.
class KvTextureChannelSet {
 public:
  /// The lowest and highest channel number.
  static constexpr int kFirstChannel = 0;
  static constexpr int kLastChannel = 99;

  /// An empty set (no table).
  KvTextureChannelSet() = default;
  /// Copies of the other's channels, in order, with their numbers, flags,
  /// mapping values, texture vertices and texture surfaces; no mapper
  /// descriptions.
  KvTextureChannelSet(const KvTextureChannelSet& other);
  /// Releases this set's channels and takes copies of the other's, as the
  /// copy constructor makes them; self-assignment does nothing. Result:
  /// this set.
  KvTextureChannelSet& operator=(const KvTextureChannelSet& other);
  /// Deletes every channel with its texture surface and mapper description.
  ~KvTextureChannelSet();

  /// Sets channel ch's flag, making the channel when it is absent (not for
  /// ch outside 0 to 99).
  void SetTextureCoordinates(int ch);
  /// Clears channel ch's flag; an absent channel is not made.
  void UnsetTextureCoordinates(int ch);
  /// Channel ch's flag; 0 for an absent channel.
  int TextureCoordinates(int ch) const;
  /// Stores channel ch's mapping values; nothing for an absent channel.
  void SetTextureMapping(float m1, float m2, float m3, float m4, float m5, int ch);
  /// Out: channel ch's mapping values; (1, 1, 0, 0, 0) for an absent one.
  void TextureMapping(float& m1, float& m2, float& m3, float& m4, float& m5, int ch) const;
  /// Out: texture vertex k of channel ch; an absent channel gives the
  /// default corners. Any k outside 0 to 3 leaves u and v unchanged.
  void GetTextureVertex(int k, float& u, float& v, int ch) const;
  /// Stores texture vertex k (0 to 3) of channel ch; nothing for an absent
  /// channel or another k.
  void SetTextureVertex(int k, float u, float v, int ch);
  /// Channel ch's texture surface (owned by the channel); null when absent.
  KvSurface* TextureSurface(int ch) const;
  /// Channel ch's SetTextureSurface. Result: its result; 1, nothing made,
  /// for an absent channel.
  KvI::errCode SetTextureSurface(KvSurface& s, int ch);
  /// Channel ch's ClearTextureSurface. Result: 0 (also for an absent one).
  KvI::errCode ClearTextureSurface(int ch);
  /// Channel ch's mapper description (owned by the channel); null when
  /// absent.
  UVWMapperDesc* GetMapper(int ch) const;
  /// Stores a copy of d in channel ch (made when absent, flag 0); a null d
  /// or ch outside 0 to 99 changes nothing.
  void SetMapper(UVWMapperDesc const* d, int ch);
  /// The channel numbered ch, or null.
  KvTextureChannel* GetTextureChannel(int ch) const;
  /// The number of channels (0 without a table).
  int NumTextureChannels() const { return channels_.count(); }
  /// The channel at table position i (creation order); null for i outside
  /// 0 to NumTextureChannels() - 1.
  KvTextureChannel* TextureChannel(int i) const;

 private:
  void CopyChannels(const KvTextureChannelSet& other);
  void DeleteChannels();
  KvTextureChannel* MakeChannel(int ch);

  Tab<KvTextureChannel*> channels_;
};

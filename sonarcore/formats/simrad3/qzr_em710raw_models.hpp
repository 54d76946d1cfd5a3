// The sonar models of format 58: the label test accepts every one of them;
// a ".all" file is told to be format 58 by the model number of its first
// datagram when that model identifies the format (the newest models only
// when the caller asks for them).
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_MODELS_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_MODELS_HPP

namespace qz::em710 {

enum class Identifies : unsigned char { No, Yes, IfNewModels };

struct SonarModel {
  int number;
  Identifies identifies;
};

inline constexpr SonarModel kSonarModels[] = {
    {30, Identifies::Yes},   {120, Identifies::No},   {122, Identifies::Yes},         {124, Identifies::IfNewModels},
    {300, Identifies::No},   {302, Identifies::Yes},  {304, Identifies::IfNewModels}, {710, Identifies::Yes},
    {712, Identifies::Yes},  {850, Identifies::Yes},  {1002, Identifies::No},         {2000, Identifies::No},
    {2040, Identifies::Yes}, {2045, Identifies::Yes}, {3000, Identifies::No},         {3001, Identifies::No},
    {3002, Identifies::No},  {3003, Identifies::No},  {3004, Identifies::No},         {3005, Identifies::No},
    {3006, Identifies::No},  {3007, Identifies::No},  {3008, Identifies::No},         {3020, Identifies::No},
};

// True when datagrams of this model number are format 58.
constexpr bool accepted_model(int number) noexcept {
  for (const SonarModel &m : kSonarModels)
    if (m.number == number) return true;
  return false;
}

// True when a file whose first datagram carries this model number is
// format 58.
constexpr bool model_identifies(int number, bool accept_new_models) noexcept {
  for (const SonarModel &m : kSonarModels)
    if (m.number == number)
      return m.identifies == Identifies::Yes || (accept_new_models && m.identifies == Identifies::IfNewModels);
  return false;
}

}  // namespace qz::em710

#endif

/*
 * Declares a type that holds a name and a greeting that leaves it unchanged.
 */
#pragma once
#include <string>
struct Greeter {
  std::string name;
  std::string greeting() const;
};

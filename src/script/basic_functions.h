#pragma once

namespace perfora {

class ScriptEngine;

// The string and number functions that writers of NC filters know from Basic, by their
// familiar names. Positions count characters from 1.
//   Left(s, n)  Right(s, n)  Mid(s, start [, length])  Len(s)
//   InStr([start,] s, find) -> position or 0
//   UCase(s)  LCase(s)  Trim(s)  LTrim(s)  RTrim(s)  Replace(s, find, with)
//   CStr(v)  CInt(v) (halves to even)  CDbl(v)  Val(s) (the number at the start, or 0)
//   Chr(code)  Asc(s) (Windows-1252 codes)  Abs(x)  Int(x) (down)  Round(x [, decimals])
//   Sqr(x) (square root)
void add_basic_functions(ScriptEngine& engine);

}  // namespace perfora

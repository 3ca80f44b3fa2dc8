#pragma once
// Binding of the WMA reader library libvindra.so, loaded by its bare name at start-up.

namespace velmo {

// True when the media runtime is recent enough and libvindra.so was loaded with all its entries.
bool WmaAvailable();
// Loads and binds the library once (called at program start); later calls return the first answer.
bool BindVindra();
// Releases the library; only after the encoder thread has ended.
void UnbindVindra();

}  // namespace velmo

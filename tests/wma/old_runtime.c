/* A media runtime that only carries its file version: 8.0.0.4487, older than WMA support needs.
   Nothing may ever load it through libvindra.so. */
int wma_old_runtime_marker(void) { return 8; }

// rastertokavri: CUPS raster filter for Kavri KT4 card printers.
int main() { return 0; }

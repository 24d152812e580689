int kavriPdfFilterMain(int, char **) { return 1; }

;;; runner.el --- find and replace as M-x replace-regexp does  -*- lexical-binding: t -*-

;; Glimmet runs this script in a batch Emacs: emacs -Q --batch -l runner.el, with the environment
;; variables CASES (a JSON file: an array of objects with pattern, flags, text and replacement),
;; RESULTS (the JSON file to write: one object per case, in order) and, when set, STARTED (an
;; empty file to make first: the run's time limit counts from then, not from Emacs's own start).
;;
;; Each case runs twice from the start of a fundamental-mode buffer holding its text, through
;; perform-replace without querying, exactly as M-x replace-regexp walks a buffer: once to record
;; the match data of the matches it meets (flags "g": every match, otherwise the first), once to
;; replace them (flags "g": every match, otherwise the first) and read the buffer back, with
;; where each replacement went in it (from 0, in characters). Flags "i" turns case-fold-search on. A case Emacs refuses answers ok false with Emacs's own message.
;;
;; A text holding NUL characters comes as the array of its pieces between them (Emacs's JSON reader
;; refuses a NUL inside a string), and is joined with NUL again here.
;;
;; The cases are data: nothing read from CASES is ever evaluated.

(let ((started (getenv "STARTED")))
  (when started (write-region "" nil started nil 'silent)))

(require 'json)

(defun glim-query-p (replacement)
  "Whether REPLACEMENT holds \\? outside a backslash pair."
  (let ((i 0) (n (length replacement)) (found nil))
    (while (and (not found) (< i n))
      (if (eq (aref replacement i) ?\\)
          (if (and (< (1+ i) n) (eq (aref replacement (1+ i)) ??))
              (setq found t)
            (setq i (+ i 2)))
        (setq i (1+ i))))
    found))

(defun glim-match-positions ()
  "The current match data as a vector of positions from 0, -1 for a group that took no part."
  (let ((out nil))
    (dolist (x (match-data t))
      (cond ((integerp x) (push (1- x) out))
            ((null x) (push -1 out))))
    (vconcat (nreverse out))))

(defun glim-walk (pattern text fold replacement-function)
  "Run perform-replace of PATTERN over TEXT; REPLACEMENT-FUNCTION answers each replacement.
Answers the buffer's text afterwards."
  (with-temp-buffer
    (fundamental-mode)
    (insert text)
    (goto-char (point-min))
    (let ((case-fold-search fold))
      (perform-replace pattern (cons (lambda (_data _count) (funcall replacement-function)) nil)
                       nil t nil))
    (buffer-substring-no-properties (point-min) (point-max))))

(defun glim-field (case key)
  "The text of KEY in CASE: a string as it is, an array of pieces joined with NUL."
  (let ((value (gethash key case)))
    (if (vectorp value) (mapconcat #'identity value (string 0)) value)))

(defun glim-run (case)
  "Run one CASE (a hash table) and answer its result as an alist."
  (let* ((pattern (glim-field case "pattern"))
         (flags (gethash "flags" case))
         (text (glim-field case "text"))
         (replacement (glim-field case "replacement"))
         (all (and (string-search "g" flags) t))
         (fold (and (string-search "i" flags) t)))
    (condition-case err
        (progn
          (let ((case-fold-search fold)) (string-match pattern ""))
          (when (glim-query-p replacement)
            (error "\\? asks you to edit the replacement for each match, which can’t be done here"))
          (let* ((matches nil)
                 (calls 0)
                 (_ (glim-walk pattern text fold
                               (lambda ()
                                 (setq calls (1+ calls))
                                 (when (or all (= calls 1)) (push (glim-match-positions) matches))
                                 "\\&")))
                 (replaced-calls 0)
                 ;; Where each replacement went in the text made: a replacement starts where its
                 ;; match starts in the buffer as replaced so far, and it is as long as its match
                 ;; plus what the buffer grew by until the next call (or the walk's end).
                 (spans nil)
                 (open nil)
                 (close-span (lambda (size)
                               (when open
                                 (push (vector (car open) (+ (car open) (cadr open) (- size (nth 2 open)))) spans)
                                 (setq open nil))))
                 (replaced (glim-walk pattern text fold
                                      (lambda ()
                                        (funcall close-span (buffer-size))
                                        (setq replaced-calls (1+ replaced-calls))
                                        (if (or all (= replaced-calls 1))
                                            (progn
                                              (setq open (list (1- (match-beginning 0))
                                                               (- (match-end 0) (match-beginning 0))
                                                               (buffer-size)))
                                              replacement)
                                          "\\&")))))
            (funcall close-span (length replaced))
            (list (cons 'ok t)
                  (cons 'matches (vconcat (nreverse matches)))
                  (cons 'text replaced)
                  (cons 'spans (vconcat (nreverse spans))))))
      (error (list (cons 'ok :false) (cons 'error (error-message-string err)))))))

(let* ((cases (with-temp-buffer
                (set-buffer-multibyte t)
                (let ((coding-system-for-read 'utf-8))
                  (insert-file-contents (getenv "CASES")))
                (json-parse-buffer :object-type 'hash-table :array-type 'array)))
       (results (vconcat (mapcar #'glim-run cases))))
  (with-temp-buffer
    (json-insert results)
    (let ((coding-system-for-write 'utf-8-unix))
      (write-region (point-min) (point-max) (getenv "RESULTS") nil 'silent))))
